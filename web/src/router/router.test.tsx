import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { byText, mountView } from '../test/dom';
import { json, mockFetch } from '../test/fetch';
import { Form, Link, NavLink, Outlet, RouterProvider, useRouteData } from './components';
import { memoryHistory } from './history';
import { createMatcher, matchPattern } from './match';
import { createRouter, isScriptAddress } from './router';
import type { LoaderArgs, RouteDefinition, RouteModule } from './types';
import { redirect } from './values';

const ORIGIN = 'http://localhost:3018';

function route(path: string, module: RouteModule = {}, flags: Partial<RouteDefinition> = {}): RouteDefinition {
  return { id: path, path, dataEndpoint: '/_nuvas', module: () => Promise.resolve(module), ...flags };
}

function setup(routes: RouteDefinition[], start = '/') {
  const history = memoryHistory(ORIGIN + start);
  const router = createRouter({ routes, history });
  return { router, history };
}

const idle = async (router: ReturnType<typeof createRouter>) =>
  expect.poll(() => router.getSnapshot().state, { timeout: 1_000 }).toBe('idle');


describe('matching', () => {
  const table = [
    '/resources/root',
    '/rooms/create',
    '/rooms/:id',
    '/',
    '/library',
    '/:id/*',
    '/*',
  ].map((path) => ({ path }));

  it.each([
    ['/rooms/create', '/rooms/create', {}],
    ['/rooms/abc', '/rooms/:id', { id: 'abc' }],
    ['/rooms/abc/', '/rooms/:id', { id: 'abc' }],
    ['/', '/', {}],
    ['/library/', '/library', {}],
    ['/r1', '/:id/*', { id: 'r1', '*': '' }],
    ['/r1/chat/settings', '/:id/*', { id: 'r1', '*': 'chat/settings' }],
    ['/caf%C3%A9', '/:id/*', { id: 'café', '*': '' }],
    ['/a+b&c', '/:id/*', { id: 'a+b&c', '*': '' }],
    ['/100%', '/:id/*', { id: '100%', '*': '' }],
    ['/%E0%A4%A', '/:id/*', { id: '%E0%A4%A', '*': '' }],
  ])('%s → %s', (path, pattern, params) => {
    const found = createMatcher(table)(path);
    expect(found?.route.path).toBe(pattern);
    expect(found?.params).toEqual(params);
  });

  it('needs a non-empty segment for a parameter and equal counts without a rest', () => {
    expect(matchPattern('/rooms/:id', '/rooms//')).toBeNull();
    expect(matchPattern('/rooms/:id', '/rooms/a/b')).toBeNull();
    expect(matchPattern('/:id/*', '/')).toBeNull();
  });

  it('finds with its index what the plain first-match search finds', () => {
    const patterns = [
      '/a', '/a/:x', '/b/*', '/:p/c', '/c/:y/d', '/d', '/e/f', '/e/:z', '/f/g/h', '/g', '/h/*', '/i', '/j', '/k',
      '/l', '/m', '/n', '/o', '/p', '/q', '/r', '/s', '/t', '/u', '/:any/*', '/*',
    ].map((path) => ({ path }));
    const indexed = createMatcher(patterns);
    const plain = (path: string) => patterns.findIndex((p) => matchPattern(p.path, path) !== null);
    const paths = ['/a', '/a/1', '/b', '/b/1/2', '/x/c', '/c/1/d', '/c/1/e', '/e/f', '/e/q', '/f/g/h', '/h', '/u', '/zz', '/', '/p/c', '/d/c'];
    for (const path of paths) expect(indexed(path)?.index ?? -1).toBe(plain(path));
  });
});

describe('script addresses', () => {
  it.each([
    ['javascript:alert(1)', true],
    [' JavaScript:alert(1)', true],
    ['java\tscript:alert(1)', true],
    ['vbscript:msgbox', true],
    ['data:text/html,<script>', true],
    ['/library', false],
    ['https://example.com/', false],
    ['mailto:a@b.c', false],
  ])('%s → %s', (address, refused) => expect(isScriptAddress(address)).toBe(refused));
});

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
    const { router } = setup([route('/', { clientLoader: () => 'home' }), route('/next', { clientLoader: async () => (await gate, 'next') })]);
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
    const { router, history } = setup([
      route('/a', { clientLoader: ({ request }: LoaderArgs) => (loads.push(request.url), 'A') }),
      route('/b', { clientLoader: () => 'B' }),
    ], '/a');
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
    const { router, history } = setup([route('/', {}), route('/features/:e', {}, { loader: true }), route('/settings/device', {}, { loader: true })]);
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

describe('data endpoint answers', () => {
  it.each([
    ['a JSON error', json({ error: 'Not Found' }, 404), 'Not Found', 404],
    ['an error without text', json({}, 500), 'Route request failed', 500],
    ['invalid JSON', new Response('<html>', { status: 200 }), 'Route data could not be read', 200],
  ])('%s fails the route', async (_label, reply, message, status) => {
    mockFetch(reply);
    const { router } = setup([route('/', {}), route('/security', {}, { loader: true })]);
    await router.start();
    await router.navigate('/security?x=1');
    expect(router.getSnapshot().error).toMatchObject({ message, status });
  });

  it('asks with the path and query of the route, same-origin, with the signal', async () => {
    const { requests } = mockFetch(json({ title: 'Privacy' }));
    const { router } = setup([route('/privacy-policy', {}, { loader: true })], '/privacy-policy');
    await router.start();
    expect(requests[0]!.url).toBe(`${ORIGIN}/_nuvas?url=%2Fprivacy-policy`);
    expect(requests[0]!.init.credentials).toBe('same-origin');
    expect(requests[0]!.init.signal).toBeInstanceOf(AbortSignal);
  });

  it('refuses a route address starting "//"', async () => {
    const { requests } = mockFetch(json({}));
    const { router } = setup([route('/*', {}, { loader: true })], '//evil/x');
    await router.start();
    expect(router.getSnapshot().error).toMatchObject({ message: 'Invalid route URL' });
    expect(requests).toHaveLength(0);
  });
});

describe('values', () => {
  it.each([
    ['an answer with a JSON body', () => json({ a: 1 }), { data: { a: 1 } }],
    ['an error answer', () => new Response('Gone away', { status: 410, statusText: 'Gone' }), { error: expect.objectContaining({ message: 'Gone away', status: 410, statusText: 'Gone' }) }],
    ['a described error', () => ({ __routeError: { message: 'Nope', status: 403, statusText: 'Forbidden' } }), { error: expect.objectContaining({ message: 'Nope', status: 403 }) }],
    ['nested promises', () => ({ list: Promise.resolve([1, 2]) }), { data: { list: [1, 2] } }],
    ['a thrown error', () => { throw new Error('broke'); }, { error: expect.objectContaining({ message: 'broke' }) }],
  ])('%s', async (_label, clientLoader, expected) => {
    const { router } = setup([route('/', { clientLoader })]);
    await router.start();
    expect(router.getSnapshot()).toMatchObject(expected);
  });
});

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
      route('/', {
        clientLoader: () => ({ count }),
        clientAction: async ({ request }) => {
          const form = await request.formData();
          count += Number(form.get('by'));
          return { added: form.get('by') };
        },
      }, { clientAction: true }),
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
    const { router } = setup([route('/', {}), route('/library', { clientLoader: ({ request }) => new URL(request.url).search })]);
    await router.start();
    const form = new FormData();
    form.append('q', 'jazz night');
    form.append('file', new File(['x'], 'song.mp3'));
    await router.submit(form, { method: 'get', action: '/library' });
    expect(router.getSnapshot().data).toBe('?q=jazz+night&file=song.mp3');
  });

  it('respects shouldRevalidate after an action', async () => {
    const loader = vi.fn(() => 'page');
    const { router } = setup([
      route('/', { clientLoader: loader, clientAction: () => 'ok', shouldRevalidate: ({ reason }) => reason !== 'action' }, { clientAction: true }),
    ]);
    await router.start();
    await router.submit({}, { method: 'post', action: '/' });
    expect(loader).toHaveBeenCalledTimes(1);
    expect(router.getSnapshot()).toMatchObject({ data: 'page', actionData: 'ok' });
  });
});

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
    const { router } = setup([route('/', {}), route('/p/:n', { clientLoader: ({ params }) => (params.n === 'bad' ? Promise.reject(new Error('x')) : 1) })]);
    await router.start();
    for (let i = 0; i < 20; i++) router.prefetch(`/p/${i}`);
    expect(router.prefetchCount()).toBe(16);
    router.prefetch('/p/bad');
    await vi.waitFor(() => expect(router.prefetchCount()).toBe(16));
  });
});

describe('views', () => {
  function App() {
    const data = useRouteData<string>();
    return <p data-testid="data">{String(data)}</p>;
  }

  let view: ReturnType<typeof mountView> | null = null;
  afterEach(() => view?.unmount());

  function mount(start = '/') {
    const page: RouteModule = { default: App, clientLoader: ({ request }) => new URL(request.url).pathname };
    const { router, history } = setup([route('/', page), route('/library', page), route('/library/recent', page)], start);
    view = mountView(
      <RouterProvider router={router}>
        <nav>
          <NavLink to="/">Home</NavLink>
          <NavLink to="/library">Library</NavLink>
          <Link to="javascript:alert(document.domain)">Bad</Link>
        </nav>
        <Form method="post" action="javascript:alert(1)" data-testid="bad-form">
          <button type="submit">Go</button>
        </Form>
        <Outlet />
      </RouterProvider>,
    );
    return { router, history, container: view.container };
  }

  const shown = (container: HTMLElement) => container.querySelector('[data-testid="data"]')?.textContent;

  it.each([
    ['/', ['Home']],
    ['/library', ['Library']],
    ['/library/recent', ['Library']],
  ])('NavLinks active on %s: %j', async (start, active) => {
    const { container } = mount(start);
    await vi.waitFor(() => expect(shown(container)).toBe(start));
    const current = [...container.querySelectorAll('a')].filter((a) => a.getAttribute('aria-current') === 'page');
    expect(current.map((a) => a.textContent)).toEqual(active);
  });

  it('navigates in the page on a plain click', async () => {
    const { router, history, container } = mount('/');
    await vi.waitFor(() => expect(shown(container)).toBe('/'));
    byText(container, 'Library', 'a').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
    await vi.waitFor(() => expect(shown(container)).toBe('/library'));
    expect(history.href()).toBe(`${ORIGIN}/library`);
    expect(router.getSnapshot().path).toBe('/library');
  });

  it('leaves a modified click to the browser', async () => {
    const { router, container } = mount('/');
    await vi.waitFor(() => expect(shown(container)).toBe('/'));
    const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ctrlKey: true });
    byText(container, 'Library', 'a').dispatchEvent(click);
    expect(click.defaultPrevented).toBe(false);
    expect(router.getSnapshot().path).toBe('/');
  });

  it('renders a script link without an address and ignores its clicks', async () => {
    const { router, container } = mount('/');
    await vi.waitFor(() => expect(shown(container)).toBe('/'));
    const bad = byText(container, 'Bad', 'a');
    expect(bad.hasAttribute('href')).toBe(false);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    bad.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(router.getSnapshot()).toMatchObject({ path: '/', error: undefined });
  });

  it('refuses a form with a script action', async () => {
    const { router, container } = mount('/');
    await vi.waitFor(() => expect(shown(container)).toBe('/'));
    const submit = vi.spyOn(router, 'submit');
    const event = new Event('submit', { bubbles: true, cancelable: true });
    container.querySelector('[data-testid="bad-form"]')!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(submit).not.toHaveBeenCalled();
  });
});
