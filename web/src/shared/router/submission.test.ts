import { describe, expect, it, vi } from 'vitest';
import { json, mockFetch } from '../../test/fetch';
import { route, setup } from '../../test/router';
import type { LoaderArgs } from './types';

describe('submissions', () => {
  it('answers a route without action code with "No action"', async () => {
    const { router } = setup([route('/', { clientLoader: () => 1 })]);
    await router.start();
    await router.submit({ a: '1' }, { method: 'post', action: '/' });
    expect(router.getSnapshot().error).toMatchObject({ message: 'No action' });
  });

  it('runs the action, then revalidates the page and loaded fetchers', async () => {
    let count = 0;
    const states: string[] = [];
    const { router } = setup([
      route(
        '/',
        {
          clientLoader: () => ({ count }),
          clientAction: async ({ request }) => {
            const form = await request.formData();
            count += Number(form.get('by'));
            return { added: form.get('by') };
          },
        },
        { clientAction: true },
      ),
      route('/resources/statistics', { clientLoader: () => ({ seen: count }) }),
    ]);
    await router.start();
    const fetcher = router.createFetcher();
    await fetcher.load('/resources/statistics');
    router.subscribe(() => states.push(router.getSnapshot().state));
    await router.submit({ by: '2' }, { method: 'post', action: '/' });
    expect(router.getSnapshot()).toMatchObject({ data: { count: 2 }, actionData: { added: '2' }, state: 'idle' });
    expect(fetcher.getSnapshot().data).toEqual({ seen: 2 });
    expect(states).toEqual(['submitting', 'loading', 'idle']);
  });

  it('reloads nothing after a fetcher post that asks not to revalidate', async () => {
    let loads = 0;
    const { router } = setup([
      route('/', { clientLoader: () => ++loads }),
      route('/resources/reports', { clientAction: () => ({ sent: true }) }, { clientAction: true }),
    ]);
    await router.start();
    const fetcher = router.createFetcher();
    await fetcher.submit({ a: '1' }, { method: 'post', action: '/resources/reports', revalidate: false });
    expect(fetcher.getSnapshot()).toMatchObject({ data: { sent: true }, state: 'idle' });
    expect(loads).toBe(1);
    await fetcher.submit({ a: '1' }, { method: 'post', action: '/resources/reports' });
    expect(loads).toBe(2);
  });

  it('sends JSON as the single field "_payload" to the data endpoint', async () => {
    const { requests } = mockFetch(json({}), json({ done: true }), json({}));
    const { router } = setup([route('/rooms/create', {}, { loader: true, clientAction: true })], '/rooms/create');
    await router.start();
    await router.submit({ name: 'Den', tags: ['a'] }, { method: 'post', encType: 'application/json' });
    const post = requests.find((r) => r.method === 'POST')!;
    const body = post.init.body as FormData;
    expect([...body.keys()]).toEqual(['_payload']);
    expect(JSON.parse(body.get('_payload') as string)).toEqual({ name: 'Den', tags: ['a'] });
    expect(router.getSnapshot().actionData).toEqual({ done: true });
  });

  it('turns a GET form into a navigation with the fields as query', async () => {
    const { router } = setup([
      route('/', {}),
      route('/library', { clientLoader: ({ request }) => new URL(request.url).search }),
    ]);
    await router.start();
    const form = new FormData();
    form.append('q', 'jazz night');
    form.append('file', new File(['x'], 'song.mp3'));
    await router.submit(form, { method: 'get', action: '/library' });
    expect(router.getSnapshot().data).toBe('?q=jazz+night&file=song.mp3');
  });
});

describe('revalidation after a submission', () => {
  it('respects shouldRevalidate after an action', async () => {
    const loader = vi.fn(() => 'page');
    const { router } = setup([
      route(
        '/',
        { clientLoader: loader, clientAction: () => 'ok', shouldRevalidate: ({ reason }) => reason !== 'action' },
        { clientAction: true },
      ),
    ]);
    await router.start();
    await router.submit({}, { method: 'post', action: '/' });
    expect(loader).toHaveBeenCalledTimes(1);
    expect(router.getSnapshot()).toMatchObject({ data: 'page', actionData: 'ok' });
  });

  it('reloads the page and fetchers with the reason "action" after a submission', async () => {
    const reasons: string[] = [];
    const loader = ({ reason, request }: LoaderArgs) => (
      reasons.push(`${new URL(request.url).pathname} ${reason}`),
      reason
    );
    const { router } = setup([
      route('/', { clientLoader: loader, clientAction: () => 'done' }, { clientAction: true }),
      route('/resources/a', { clientLoader: loader }),
    ]);
    await router.start();
    const fetcher = router.createFetcher();
    await fetcher.load('/resources/a');
    reasons.length = 0;
    await router.submit({}, { method: 'post', action: '/' });
    expect(reasons.sort()).toEqual(['/ action', '/resources/a action']);
  });

  it('keeps a fetcher submission busy until the revalidations it caused have ended', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    let loads = 0;
    const { router } = setup([
      route('/', { clientLoader: async () => (++loads > 1 ? (await gate, 'again') : 'first') }),
      route('/resources/profile', { clientAction: () => ({ saved: true }) }, { clientAction: true }),
    ]);
    await router.start();
    const fetcher = router.createFetcher();
    const states: string[] = [];
    fetcher.subscribe(() => states.push(fetcher.getSnapshot().state));
    const done = fetcher.submit({ name: 'Ann' }, { method: 'post', action: '/resources/profile' });
    await vi.waitFor(() => expect(loads).toBe(2));
    expect(fetcher.getSnapshot().state).not.toBe('idle');
    release();
    await done;
    expect(fetcher.getSnapshot()).toMatchObject({ state: 'idle', data: { saved: true } });
    expect(router.getSnapshot().data).toBe('again');
    expect(states).toEqual(['submitting', 'loading', 'idle']);
  });

  it('keeps a fetcher submission busy until the page reload it put off for a navigation has run', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const reasons: string[] = [];
    let posted = false;
    const { router } = setup([
      route('/', { clientLoader: () => 'home' }),
      route('/slow', { clientLoader: async ({ reason }) => (reasons.push(reason), await gate, reason) }),
      route('/resources/profile', { clientAction: () => ((posted = true), { saved: true }) }, { clientAction: true }),
    ]);
    await router.start();
    const fetcher = router.createFetcher();
    const seenWhenIdle: string[][] = [];
    fetcher.subscribe(() => fetcher.getSnapshot().state === 'idle' && seenWhenIdle.push([...reasons]));
    const navigation = router.navigate('/slow');
    const done = fetcher.submit({ name: 'Ann' }, { method: 'post', action: '/resources/profile' });
    await vi.waitFor(() => expect(posted).toBe(true));
    release();
    await Promise.all([navigation, done]);
    expect(seenWhenIdle).toEqual([['navigation', 'action']]);
    expect(router.getSnapshot()).toMatchObject({ state: 'idle', data: 'action' });
  });

  it('does not wait for a fetcher that went away with a reload put off', async () => {
    let posted = false;
    const { router } = setup([
      route('/', { clientLoader: () => 'home' }),
      route('/resources/slow', { clientLoader: () => new Promise(() => {}) }),
      route('/resources/profile', { clientAction: () => ((posted = true), { saved: true }) }, { clientAction: true }),
    ]);
    await router.start();
    const slow = router.createFetcher();
    void slow.load('/resources/slow');
    const fetcher = router.createFetcher();
    const done = fetcher.submit({ name: 'Ann' }, { method: 'post', action: '/resources/profile' });
    await vi.waitFor(() => expect(posted).toBe(true));
    slow.dispose();
    await done;
    expect(fetcher.getSnapshot()).toMatchObject({ state: 'idle', data: { saved: true } });
  });
});
