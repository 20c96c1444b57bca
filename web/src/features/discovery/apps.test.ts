import { describe, expect, it } from 'vitest';
import {
  createReleaseCache,
  detectSystem,
  NO_RELEASE_KEPT_MS,
  orderedDownloads,
  readAppsData,
  RELEASE_KEPT_MS,
  type ReleaseDownload,
} from './apps';

describe('detectSystem', () => {
  it.each([
    [
      'Windows',
      'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36',
      'windows',
    ],
    [
      'macOS',
      'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_6) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.1 Safari/605.1.15',
      'macos',
    ],
    ['Linux', 'Mozilla/5.0 (X11; Linux x86_64; rv:133.0) Gecko/20100101 Firefox/133.0', 'linux'],
    [
      'the desktop app on Linux',
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) QuibDesktop/0.1.28',
      'linux',
    ],
    [
      'Android, whose agent names Linux',
      'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Mobile Safari/537.36',
      'android',
    ],
    [
      'an iPhone, whose agent names Mac OS X',
      'Mozilla/5.0 (iPhone; CPU iPhone OS 18_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.1 Mobile/15E148 Safari/604.1',
      'ios',
    ],
    [
      'an iPad',
      'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148',
      'ios',
    ],
    [
      'ChromeOS',
      'Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36',
      'unknown',
    ],
    ['an empty agent', '', 'unknown'],
    ['a crawler', 'Googlebot/2.1 (+http://www.google.com/bot.html)', 'unknown'],
  ])('%s', (_, agent, system) => expect(detectSystem(agent)).toBe(system));
});

describe('readAppsData', () => {
  const download = (system: string, url: string) => ({ system, label: system, url });
  it.each([
    ['no data', null, { release: null }],
    ['none found', { release: null }, { release: null }],
    ['a release without a version', { release: { version: '', downloads: [] } }, { release: null }],
    [
      'a release keeps only https downloads of known systems',
      {
        release: {
          version: '0.2.0',
          publishedAt: '2026-12-01T10:00:00Z',
          downloads: [
            download('linux', 'https://d.test/a'),
            download('linux', 'javascript:alert(1)'),
            download('beos', 'https://d.test/b'),
            download('windows', 'http://d.test/c'),
          ],
        },
      },
      {
        release: {
          version: '0.2.0',
          publishedAt: '2026-12-01T10:00:00Z',
          downloads: [download('linux', 'https://d.test/a')],
        },
      },
    ],
    [
      'a release without a date or downloads',
      { release: { version: '1.0.0' } },
      { release: { version: '1.0.0', publishedAt: null, downloads: [] } },
    ],
  ])('%s', (_, data, expected) => expect(readAppsData(data)).toEqual(expected));

  it('puts the visitor’s download first', () => {
    const list = [download('windows', 'https://d.test/w'), download('linux', 'https://d.test/l')] as ReleaseDownload[];
    expect(orderedDownloads(list, 'linux').map((d) => d.system)).toEqual(['linux', 'windows']);
    expect(orderedDownloads(list, 'ios').map((d) => d.system)).toEqual(['windows', 'linux']);
  });
});

describe('createReleaseCache', () => {
  const setup = (answers: unknown[]) => {
    let now = 0;
    let calls = 0;
    const load = createReleaseCache(() => now);
    const fetchData = () => {
      const answer = answers[Math.min(calls++, answers.length - 1)];
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
    };
    return { get: () => load(fetchData), calls: () => calls, advance: (ms: number) => (now += ms) };
  };
  const found = { release: { version: '1.0.0', downloads: [] } };

  it.each([
    ['a release for a minute', found, RELEASE_KEPT_MS],
    ['none found for 15 seconds', { release: null }, NO_RELEASE_KEPT_MS],
  ])('keeps %s', async (_, answer, keptMs) => {
    const cache = setup([answer]);
    await cache.get();
    cache.advance(keptMs - 1);
    await cache.get();
    expect(cache.calls()).toBe(1);
    cache.advance(1);
    await cache.get();
    expect(cache.calls()).toBe(2);
  });

  it('shares one request between loads that overlap, and keeps no failure', async () => {
    const cache = setup([new Error('down'), found]);
    const [first, second] = [cache.get(), cache.get()];
    await expect(first).rejects.toThrow('down');
    await expect(second).rejects.toThrow('down');
    expect(cache.calls()).toBe(1);
    expect((await cache.get()).release?.version).toBe('1.0.0');
    expect(cache.calls()).toBe(2);
  });
});
