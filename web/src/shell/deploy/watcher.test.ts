import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseManifest, type DeploymentManifest } from './manifest';
import { createDeploymentWatcher, needsNewDocument } from './watcher';

const hex = (c: string) => c.repeat(24);
const BUILD: DeploymentManifest = {
  version: hex('a'),
  shared: hex('s'),
  routes: [
    { path: '/library', fingerprint: hex('1') },
    { path: '/:id/*', fingerprint: hex('2') },
  ],
};
const at = (path: string) => new URL(path, 'http://localhost:3018/');

describe('parseManifest', () => {
  it.each([
    ['a version alone', { version: 'v2' }, { version: 'v2' }],
    [
      'a whole record',
      { version: 'v', shared: 's', routes: [{ path: '/', fingerprint: 'f' }] },
      { version: 'v', shared: 's', routes: [{ path: '/', fingerprint: 'f' }] },
    ],
    ['an empty version', { version: '' }, null],
    ['routes without shared', { version: 'v', routes: [] }, null],
    ['a route without a fingerprint', { version: 'v', shared: 's', routes: [{ path: '/' }] }, null],
    ['a list', [], null],
    ['text', 'v', null],
  ])('%s', (_, value, parsed) => expect(parseManifest(value)).toEqual(parsed));
});

describe('needsNewDocument', () => {
  const next = (patch: Partial<DeploymentManifest>): DeploymentManifest => ({ ...BUILD, version: hex('b'), ...patch });
  it.each([
    ['no manifest', null, '/library', false, false],
    ['the running version', BUILD, '/x', true, false],
    ['a new version alone', { version: hex('b') }, '/library', false, true],
    ['a new version with unchanged route and shared code', next({}), '/library', false, false],
    ['forced', next({}), '/library', true, true],
    ['new shared code', next({ shared: hex('t') }), '/library', false, true],
    [
      'a changed route',
      next({ routes: [{ path: '/library', fingerprint: hex('9') }, BUILD.routes![1]!] }),
      '/library',
      false,
      true,
    ],
    [
      'another route changed',
      next({ routes: [BUILD.routes![0]!, { path: '/:id/*', fingerprint: hex('9') }] }),
      '/library',
      false,
      false,
    ],
    ['a route the new build lacks', next({ routes: [BUILD.routes![1]!] }), '/library', false, true],
  ] as const)('%s', (_, manifest, path, force, answer) =>
    expect(needsNewDocument(BUILD, manifest, at(path), force)).toBe(answer),
  );
});

describe('createDeploymentWatcher', () => {
  let clock = 0;
  beforeEach(() => {
    clock = 1_000_000;
    sessionStorage.clear();
  });
  afterEach(() => vi.useRealTimers());

  const serve = (body: unknown) => vi.fn(async () => new Response(JSON.stringify(body), { status: 200 }));
  const make = (fetch: ReturnType<typeof serve>, reload = vi.fn()) => ({
    reload,
    watcher: createDeploymentWatcher({
      deployment: BUILD,
      fetch: fetch as never,
      now: () => clock,
      here: () => at('/library'),
      reload,
    }),
  });

  it('fetches at most once in 30 s unless forced', async () => {
    const fetch = serve({ version: hex('b') });
    const { watcher } = make(fetch);
    expect(await watcher.changed('/a')).toBe(true);
    clock += 29_000;
    await watcher.changed('/b');
    expect(fetch).toHaveBeenCalledTimes(1);
    await watcher.changed('/b', true);
    expect(fetch).toHaveBeenCalledTimes(2);
    clock += 31_000;
    await watcher.changed('/c');
    expect(fetch).toHaveBeenCalledTimes(3);
    expect((fetch.mock.calls[0] as unknown[])[0]).toBe('http://localhost:3018/_nuvas-manifest.json');
  });

  it('shares one fetch between checks that overlap', async () => {
    const fetch = serve({ version: hex('b') });
    const { watcher } = make(fetch);
    await Promise.all([watcher.changed('/a'), watcher.changed('/b')]);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a failed answer', async () => new Response('no', { status: 500 })],
    ['an invalid manifest', async () => new Response(JSON.stringify({ version: 1 }))],
    ['a network failure', async () => Promise.reject(new TypeError('down'))],
  ])('counts %s as no change', async (_, answer) => {
    const { watcher } = make(vi.fn(answer) as never);
    expect(await watcher.changed('/a')).toBe(false);
  });

  it('counts an answer slower than 2 s as no change', async () => {
    vi.useFakeTimers();
    const fetch = vi.fn(
      (_: unknown, init?: RequestInit) =>
        new Promise<Response>((_resolve, reject) =>
          init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        ),
    );
    const { watcher } = make(fetch as never);
    const answer = watcher.changed('/a');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(await answer).toBe(false);
  });

  it('reloads once per version, only on this origin and never without a guard that holds', async () => {
    const { watcher, reload } = make(serve({ version: hex('b') }));
    expect(watcher.reload('https://elsewhere.example/library')).toBe(false);
    expect(watcher.reload('/x', () => false)).toBe(false);
    expect(watcher.reload('/rooms/explore')).toBe(true);
    expect(reload).toHaveBeenCalledWith(at('/rooms/explore'), false);
    expect(watcher.reload('/library')).toBe(false);
    expect(reload).toHaveBeenCalledTimes(1);

    sessionStorage.clear();
    const storage = vi.spyOn(window, 'sessionStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const second = make(serve({ version: hex('b') }));
    expect(second.watcher.reload('/library')).toBe(false);
    expect(second.reload).not.toHaveBeenCalled();
    storage.mockRestore();
  });
});
