import { describe, expect, it, vi } from 'vitest';
import { json, mockFetch } from '../../test/fetch';
import { idle, ORIGIN, route, setup } from '../../test/router';
import type { LoaderArgs } from './types';
import { redirect } from './values';

describe('navigation', () => {
  it('shows the route data of the start address', async () => {
    const { router } = setup([route('/library', { clientLoader: () => ({ rooms: 1 }) })], '/library');
    await router.start();
    expect(router.getSnapshot()).toMatchObject({ path: '/library', loaded: true, data: { rooms: 1 }, state: 'idle' });
  });

  it('shows only the second of two quick navigations', async () => {
    let release!: () => void;
    const slow = new Promise<void>((resolve) => (release = resolve));
    const { router } = setup([
      route('/', { clientLoader: () => 'home' }),
      route('/slow', { clientLoader: async () => (await slow, 'slow') }),
      route('/fast', { clientLoader: () => 'fast' }),
    ]);
    await router.start();
    const seen: unknown[] = [];
    router.subscribe(() => seen.push(router.getSnapshot().data));
    const first = router.navigate('/slow');
    await router.navigate('/fast');
    release();
    await first;
    expect(router.getSnapshot()).toMatchObject({ path: '/fast', data: 'fast' });
    expect(seen).not.toContain('slow');
  });

  it('cancels the superseded load through its signal', async () => {
    let signal!: AbortSignal;
    const { router } = setup([
      route('/', { clientLoader: () => null }),
      route('/hang', { clientLoader: ({ request }: LoaderArgs) => ((signal = request.signal), new Promise(() => {})) }),
    ]);
    await router.start();
    void router.navigate('/hang');
    await vi.waitFor(() => expect(signal).toBeDefined());
    await router.navigate('/');
    expect(signal.aborted).toBe(true);
  });

  it('keeps the shown page while the next one loads', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const { router } = setup([
      route('/', { clientLoader: () => 'home' }),
      route('/next', { clientLoader: async () => (await gate, 'next') }),
    ]);
    await router.start();
    const done = router.navigate('/next');
    await vi.waitFor(() => expect(router.getSnapshot().state).toBe('loading'));
    expect(router.getSnapshot()).toMatchObject({ url: `${ORIGIN}/`, data: 'home' });
    expect(router.pendingUrl()).toBe(`${ORIGIN}/next`);
    release();
    await done;
    expect(router.getSnapshot()).toMatchObject({ url: `${ORIGIN}/next`, data: 'next', state: 'idle' });
  });

  it('reuses the data when only the fragment changes', async () => {
    const loader = vi.fn(() => ({ n: 1 }));
    const { router, history } = setup([route('/library', { clientLoader: loader })], '/library');
    await router.start();
    await router.navigate('/library#top');
    expect(loader).toHaveBeenCalledTimes(1);
    expect(router.getSnapshot()).toMatchObject({ url: `${ORIGIN}/library#top`, data: { n: 1 } });
    expect(history.href()).toBe(`${ORIGIN}/library#top`);
  });

  it('makes no request for a fragment-only move on a data-endpoint route', async () => {
    const { requests } = mockFetch(json({ text: 'x' }));
    const { router } = setup([route('/faq', {}, { loader: true })], '/faq');
    await router.start();
    await router.navigate('/faq#q3');
    expect(requests).toHaveLength(1);
  });

  it('pushes entries with keys, restores data and scroll on back and forward', async () => {
    const loads: string[] = [];
    const { router, history } = setup(
      [
        route('/a', { clientLoader: ({ request }: LoaderArgs) => (loads.push(request.url), 'A') }),
        route('/b', { clientLoader: () => 'B' }),
      ],
      '/a',
    );
    await router.start();
    expect(router.entry()?.key).toBe('initial');
    history.setScroll(0, 420);
    await router.navigate('/b', { state: { from: 'a' } });
    const bKey = router.entry()!.key;
    expect(bKey).toMatch(/^[0-9a-z]+-\d+$/);
    expect(router.location().state).toEqual({ from: 'a' });
    history.setScroll(0, 90);
    history.go(-1);
    await idle(router);
    expect(router.getSnapshot()).toMatchObject({ path: '/a', data: 'A' });
    expect(router.entry()?.key).toBe('initial');
    expect(router.scrollPosition('initial')).toEqual({ x: 0, y: 420 });
    expect(router.scrollPosition(bKey)).toEqual({ x: 0, y: 90 });
    expect(history.entries).toHaveLength(2);
    history.go(1);
    await idle(router);
    expect(router.getSnapshot()).toMatchObject({ path: '/b', data: 'B' });
    expect(loads).toHaveLength(2);
  });

  it('replaces the entry with `replace`', async () => {
    const { router, history } = setup([route('/', {}), route('/x', {})]);
    await router.start();
    await router.navigate('/x', { replace: true });
    expect(history.entries.map((e) => e.href)).toEqual([`${ORIGIN}/x`]);
    expect(router.entry()?.type).toBe('REPLACE');
  });

  it.each([
    ['javascript:alert(1)', 'JavaScript navigation is not allowed'],
    ['data:text/html,x', 'JavaScript navigation is not allowed'],
  ])('refuses %s', async (address, message) => {
    const { router, history } = setup([route('/', {})]);
    await router.start();
    await router.navigate(address);
    expect((router.getSnapshot().error as Error).message).toBe(message);
    expect(history.left).toEqual([]);
  });

  it('leaves the document for another origin', async () => {
    const { router, history } = setup([route('/', {})]);
    await router.start();
    await router.navigate('https://example.com/help');
    expect(history.left).toEqual(['https://example.com/help']);
  });

  it('fails with "No route" where nothing matches', async () => {
    const { router } = setup([route('/', {})]);
    await router.start();
    await router.navigate('/nowhere');
    expect((router.getSnapshot().error as Error).message).toBe('No route');
  });
});

describe('redirects', () => {
  const chain = (hops: number) => {
    const routes = [route('/', {})];
    routes.push(
      route('/hop/:n', {
        clientLoader: ({ params }: LoaderArgs) => {
          const n = Number(params.n);
          return n < hops ? redirect(`/hop/${n + 1}`) : { arrived: n };
        },
      }),
    );
    return routes;
  };

  it.each([
    [10, { data: { arrived: 10 } }],
    [11, { error: expect.objectContaining({ message: 'Redirect loop' }) }],
  ])('%i chained redirects', async (hops, expected) => {
    const { router, history } = setup(chain(hops));
    await router.start();
    await router.navigate('/hop/0');
    expect(router.getSnapshot()).toMatchObject(expected);
    if (hops === 10) expect(history.href()).toBe(`${ORIGIN}/hop/10`);
  });

  it('follows the data endpoint redirect header with no body, replacing the entry', async () => {
    const { requests } = mockFetch(
      new Response(null, { status: 204, headers: { 'X-_nuvas-Redirect': '/settings/device' } }),
      json({ ok: true }),
    );
    const { router, history } = setup([
      route('/', {}),
      route('/features/:e', {}, { loader: true }),
      route('/settings/device', {}, { loader: true }),
    ]);
    await router.start();
    await router.navigate('/features/old');
    expect(router.getSnapshot()).toMatchObject({ path: '/settings/device', data: { ok: true } });
    expect(requests.map((r) => r.url)).toEqual([
      `${ORIGIN}/_nuvas?url=%2Ffeatures%2Fold`,
      `${ORIGIN}/_nuvas?url=%2Fsettings%2Fdevice`,
    ]);
    expect(history.entries.map((e) => e.href)).toEqual([`${ORIGIN}/`, `${ORIGIN}/settings/device`]);
  });
});
