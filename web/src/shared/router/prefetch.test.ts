import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { route, setup } from '../../test/router';

describe('prefetch', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['Date'] }));
  afterEach(() => vi.useRealTimers());

  it.each([
    [10_000, 1],
    [31_000, 2],
  ])('a prefetch started %i ms before the navigation makes %i loads', async (age, loads) => {
    const loader = vi.fn(() => 'data');
    const { router } = setup([route('/', {}), route('/library', { clientLoader: loader })]);
    await router.start();
    router.prefetch('/library');
    expect(router.prefetchCount()).toBe(1);
    await vi.waitFor(() => expect(loader).toHaveBeenCalledTimes(1));
    vi.setSystemTime(Date.now() + age);
    await router.navigate('/library');
    expect(loader).toHaveBeenCalledTimes(loads);
    expect(router.getSnapshot().data).toBe('data');
    expect(router.prefetchCount()).toBe(0);
  });

  it('keeps at most 16 entries and drops those that failed', async () => {
    const { router } = setup([
      route('/', {}),
      route('/p/:n', { clientLoader: ({ params }) => (params.n === 'bad' ? Promise.reject(new Error('x')) : 1) }),
    ]);
    await router.start();
    for (let i = 0; i < 20; i++) router.prefetch(`/p/${i}`);
    expect(router.prefetchCount()).toBe(16);
    router.prefetch('/p/bad');
    await vi.waitFor(() => expect(router.prefetchCount()).toBe(16));
  });
});
