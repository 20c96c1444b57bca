import { describe, expect, it, vi } from 'vitest';
import { idle, ORIGIN, route, setup } from '../../test/router';
import type { LoaderArgs } from './types';

/** A loader that waits for `open()` before it answers its path. */
function gated() {
  let open!: () => void;
  const gate = new Promise<void>((resolve) => (open = resolve));
  const calls: string[] = [];
  const loader = async ({ request, reason }: LoaderArgs) => {
    calls.push(reason);
    await gate;
    return new URL(request.url).pathname;
  };
  return { loader, calls, open };
}

describe('revalidation', () => {
  it('leaves a pending navigation alone and reloads once it has landed', async () => {
    const slow = gated();
    const { router, history } = setup([
      route('/', { clientLoader: () => 'home' }),
      route('/next', { clientLoader: slow.loader }),
    ]);
    await router.start();
    const done = router.navigate('/next');
    await vi.waitFor(() => expect(slow.calls).toHaveLength(1));
    const revalidated = router.revalidate();
    slow.open();
    await Promise.all([done, revalidated]);
    await vi.waitFor(() => expect(slow.calls).toEqual(['navigation', 'revalidation']));
    await idle(router);
    expect(router.getSnapshot()).toMatchObject({
      url: `${ORIGIN}/next`,
      data: '/next',
      state: 'idle',
      error: undefined,
    });
    expect(history.href()).toBe(`${ORIGIN}/next`);
  });

  it('leaves a fetcher’s pending load alone and reloads once it has ended', async () => {
    const slow = gated();
    const { router } = setup([
      route('/', {}),
      route('/resources/a', { clientLoader: () => 'a' }),
      route('/resources/b', { clientLoader: slow.loader }),
    ]);
    await router.start();
    const fetcher = router.createFetcher();
    await fetcher.load('/resources/a');
    const done = fetcher.load('/resources/b');
    await vi.waitFor(() => expect(slow.calls).toHaveLength(1));
    const revalidated = router.revalidate();
    slow.open();
    await Promise.all([done, revalidated]);
    await vi.waitFor(() => expect(slow.calls).toEqual(['fetcher', 'revalidation']));
    await vi.waitFor(() =>
      expect(fetcher.getSnapshot()).toMatchObject({ data: '/resources/b', state: 'idle', error: undefined }),
    );
  });

  it('reloads an idle page and fetcher with the reason "revalidation"', async () => {
    const reasons: string[] = [];
    const loader = ({ reason, request }: LoaderArgs) => (
      reasons.push(`${new URL(request.url).pathname} ${reason}`),
      reason
    );
    const { router } = setup([route('/', { clientLoader: loader }), route('/resources/a', { clientLoader: loader })]);
    await router.start();
    const fetcher = router.createFetcher();
    await fetcher.load('/resources/a');
    await router.revalidate();
    expect(reasons).toEqual(['/ initial', '/resources/a fetcher', '/ revalidation', '/resources/a revalidation']);
  });
});
