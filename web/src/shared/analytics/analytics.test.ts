import { beforeEach, describe, expect, it, vi } from 'vitest';
import { serveFetch } from '../../test/service';
import { prepareEvent, startAnalytics, SERVICE_ORIGIN } from './analytics';

beforeEach(() => {
  localStorage.clear();
  history.replaceState(null, '', '/');
});

describe('analytics', () => {
  const desktop = { platform: 'Linux x86_64', version: '0.1.28', window: 'main' as const };

  async function run(refuse: () => void) {
    vi.resetModules();
    refuse();
    const service = serveFetch({ '/api/v1/activities': new Response(null, { status: 202 }) });
    const started = await startAnalytics(desktop, window, () => import('@plausible-analytics/tracker'));
    return { started, service };
  }

  it('sends page views through the relay with the service origin and desktop properties', async () => {
    history.replaceState(null, '', '/library?tab=mine');
    const { started, service } = await run(() => undefined);
    expect(started).toBe(true);
    await vi.waitFor(() => expect(service.paths()).toContain('/api/v1/activities'));
    const sent = JSON.parse(String(service.requests[0]!.init.body)) as { u: string; p: Record<string, string> };
    expect(sent.u).toBe(`${SERVICE_ORIGIN}/library?tab=mine`);
    expect(sent.p).toMatchObject({
      surface: 'desktop',
      device_class: 'desktop',
      desktop_version: '0.1.28',
      desktop_os: 'Linux x86_64',
      desktop_window: 'main',
    });
  });

  it.each([
    ['Do Not Track', () => Object.defineProperty(navigator, 'doNotTrack', { value: '1', configurable: true })],
    [
      'Global Privacy Control',
      () => Object.defineProperty(navigator, 'globalPrivacyControl', { value: true, configurable: true }),
    ],
    ['the plausible_ignore flag', () => localStorage.setItem('plausible_ignore', 'true')],
  ])('sends nothing under %s', async (_label, refuse) => {
    try {
      const { started, service } = await run(refuse);
      expect(started).toBe(false);
      expect(service.requests).toHaveLength(0);
    } finally {
      delete (navigator as unknown as Record<string, unknown>).doNotTrack;
      delete (navigator as unknown as Record<string, unknown>).globalPrivacyControl;
    }
  });

  it.each([
    ['a tray page', { u: 'http://localhost:3018/desktop/tray' }, desktop, null],
    ['the tray window', { u: 'http://localhost:3018/library' }, { ...desktop, window: 'tray' as const }, null],
    ['an unparsable address', { u: 'not a url' }, desktop, null],
    ['a loopback address', { u: 'http://127.0.0.1:3018/r1?x=1#chat' }, desktop, `${SERVICE_ORIGIN}/r1?x=1#chat`],
  ])('prepares an event from %s', (_label, payload, props, u) => {
    const prepared = prepareEvent({ n: 'pageview', d: 'x', ...payload }, props);
    expect(prepared?.u ?? null).toBe(u);
  });
});
