import { afterEach, describe, expect, it, vi } from 'vitest';
import { rootModule } from '../frame/RootView';
import { ROOT_BOUNDARY, Outlet, RouterProvider } from '../../shared/router/components';
import { memoryHistory } from '../../shared/router/history';
import { createRouter } from '../../shared/router/router';
import { RootErrorBoundary } from '../frame/ErrorViews';
import { holdRoomData } from '../../features/room/openRoom';
import { mountView } from '../../test/dom';
import {
  itemsPage,
  jsonAnswer,
  playbackRecord,
  roomAnswers,
  roomRecord,
  serveFetch,
  type Answer,
} from '../../test/service';
import { libraryAddress, parseLibraryQuery } from './pages/library';
import { roomPanel } from './pages/room';
import { routes, TV_TOKEN } from './table';

const ORIGIN = 'http://localhost:3018';

function start(address: string, answers: Record<string, Answer> = {}) {
  const service = serveFetch(answers);
  const history = memoryHistory(ORIGIN + address);
  const router = createRouter({ routes, history, root: { module: rootModule, loaderPath: '/resources/root' } });
  return { router, history, service };
}

const shownAddress = (router: ReturnType<typeof createRouter>) => {
  const url = new URL(router.getSnapshot().url);
  return url.pathname + url.search + url.hash;
};

let view: ReturnType<typeof mountView> | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

function show(router: ReturnType<typeof createRouter>) {
  ROOT_BOUNDARY.current = RootErrorBoundary;
  view = mountView(
    <RouterProvider router={router}>
      <Outlet />
    </RouterProvider>,
  );
  return view;
}

describe('route table', () => {
  it('has the 43 routes, each with the data endpoint', () => {
    expect(routes).toHaveLength(43);
    expect(new Set(routes.map((r) => r.path)).size).toBe(43);
    expect(routes.every((r) => r.dataEndpoint === '/_nuvas')).toBe(true);
    expect(
      routes.filter((r) => r.path.startsWith('/resources/') && r.path !== `/resources/tv/${TV_TOKEN}`),
    ).toHaveLength(12);
  });

  it.each([
    [`/resources/tv/${TV_TOKEN}`, 1],
    ['/discovery/apps', 3],
    ['/resources/root', 19],
    ['/rooms/create', 22],
    ['/rooms/abc', 41],
    ['/', 27],
    ['/library', 31],
    ['/faq.md', 30],
    ['/features/ai/settings/device', 39],
    ['/features/ai', 40],
    ['/r1/chat/settings', 42],
    ['/resources/unknown', 42],
  ])('%s is row %i', (path, row) => {
    const router = createRouter({ routes, history: memoryHistory(ORIGIN + '/') });
    expect(router.match(path)?.index).toBe(row - 1);
  });

  it.each([
    ['', ''],
    ['settings', 'settings'],
    ['chat/settings', 'settings'],
    ['people/share/embed', 'share/embed'],
    ['chat/', 'chat'],
    ['settings/device/', 'settings/device'],
    ['bogus', null],
    ['chat/bogus', null],
    ['chat/chat/add', null],
  ])('room sub-path "%s" opens %j', (rest, panel) => expect(roomPanel(rest)).toBe(panel));
});

describe('room route', () => {
  it('loads the room, the first 12 of the queue, playback and providers', async () => {
    const { router, service } = start('/r1', roomAnswers('r1'));
    await router.start();
    expect(router.getSnapshot()).toMatchObject({
      path: '/:id/*',
      data: {
        room: { id: 'r1' },
        items: [{ id: 'i1' }, { id: 'i2' }],
        providers: ['youtube', 'soundcloud'],
        playback: { isPlaying: false },
      },
    });
    expect(service.paths()).toContain('/api/v3/rooms/r1/items?from=1&to=12&excludeCurrent=true');
  });

  it('keeps only YouTube for a watch room and counts a longer queue', async () => {
    const answers = {
      ...roomAnswers('w1', roomRecord('w1', { roomType: 'WATCH' })),
      '/api/v3/rooms/w1/items': jsonAnswer(itemsPage(12, 40)),
    };
    const { router } = start('/w1', answers);
    await router.start();
    expect(router.getSnapshot().data).toMatchObject({ providers: ['youtube'], queuedCount: 40 });
  });

  it('asks for the whole queue on a revalidation', async () => {
    const { router, service } = start('/r1', roomAnswers('r1'));
    await router.start();
    await router.revalidate();
    expect(service.paths().filter((p) => p.startsWith('/api/v3/rooms/r1/items'))).toEqual([
      '/api/v3/rooms/r1/items?from=1&to=12&excludeCurrent=true',
      '/api/v3/rooms/r1/items',
    ]);
  });

  it('resolves a room name to its id, keeping query and fragment', async () => {
    const answers = {
      ...roomAnswers('friday-night'),
      '/api/v2/rooms/Friday%20Night': jsonAnswer({ error: 'not_found', message: 'No room', namespace: 'api' }, 404),
      '/api/v2/room-resolutions?name=Friday+Night': jsonAnswer(roomRecord('friday-night')),
    };
    const { router, history } = start('/', answers);
    await router.start();
    await router.navigate('/Friday%20Night?x=1#chat');
    expect(shownAddress(router)).toBe('/friday-night?x=1#chat');
    expect(router.getSnapshot().data).toMatchObject({ room: { id: 'friday-night' } });
    expect(history.entries.map((e) => new URL(e.href).pathname)).toEqual(['/', '/friday-night']);
  });

  it.each([
    ['/Nowhere?type=watch', '/rooms/create?name=Nowhere&type=watch'],
    ['/Nowhere?type=music', '/rooms/create?name=Nowhere'],
  ])('sends %s, a name of no room, to %s', async (address, target) => {
    const answers = {
      '/api/v2/rooms/Nowhere': jsonAnswer({}, 404),
      '/api/v2/room-resolutions': jsonAnswer({}, 404),
      '/_nuvas': jsonAnswer({}),
    };
    const { router } = start('/', answers);
    await router.start();
    await router.navigate(address);
    expect(shownAddress(router)).toBe(target);
    expect(router.getSnapshot().path).toBe('/rooms/create');
  });

  it.each([
    ['the room failing', { '/api/v2/rooms/r1': jsonAnswer({}, 500) }],
    ['the queue failing', { '/api/v3/rooms/r1/items': jsonAnswer({}, 500) }],
    ['the playback failing', { '/api/v2/rooms/r1/states': jsonAnswer({}, 500) }],
    [
      'the name lookup failing',
      { '/api/v2/rooms/r1': jsonAnswer({}, 404), '/api/v2/room-resolutions': jsonAnswer({}, 500) },
    ],
  ])('shows "Room temporarily unavailable" for %s', async (_label, failures) => {
    const { router } = start('/r1', { ...roomAnswers('r1'), ...failures });
    const shown = show(router);
    await vi.waitFor(() => expect(router.getSnapshot().state).toBe('idle'));
    expect(router.getSnapshot().error).toMatchObject({ status: 503, message: 'Room temporarily unavailable' });
    await vi.waitFor(() => expect(shown.text()).toContain('Room temporarily unavailable'));
  });

  it.each([
    ['the room', '/api/v2/rooms/r1', roomRecord('r1')],
    ['the queue', '/api/v3/rooms/r1/items', itemsPage(2)],
    ['the playback', '/api/v2/rooms/r1/states', playbackRecord],
  ])('asks again for %s after one relay 502', async (_label, path, body) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      let calls = 0;
      const flaky = () => (++calls === 1 ? jsonAnswer({ error: 'Upstream API unreachable' }, 502) : jsonAnswer(body));
      const { router } = start('/r1', { ...roomAnswers('r1'), [path]: flaky });
      const started = router.start();
      await vi.waitFor(() => expect(calls).toBe(1));
      await vi.advanceTimersByTimeAsync(1_000);
      await started;
      expect(calls).toBe(2);
      expect(router.getSnapshot()).toMatchObject({ error: undefined, data: { room: { id: 'r1' } } });
    } finally {
      vi.useRealTimers();
    }
  });

  it('asks again for the room of its settings after one relay 502', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      let calls = 0;
      const flaky = () =>
        ++calls === 1 ? jsonAnswer({ error: 'Upstream API unreachable' }, 502) : jsonAnswer(roomRecord('r1'));
      const { router } = start('/', { ...roomAnswers('r1'), '/api/v2/rooms/r1': flaky });
      await router.start();
      const fetcher = router.createFetcher();
      const loaded = fetcher.load('/preferences?tab=room&room=r1');
      await vi.waitFor(() => expect(calls).toBe(1));
      await vi.advanceTimersByTimeAsync(1_000);
      await loaded;
      expect(calls).toBe(2);
      expect(fetcher.getSnapshot()).toMatchObject({ error: undefined, data: { tab: 'room', room: { id: 'r1' } } });
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows the not-found page for an unknown sub-path without asking the service', async () => {
    const { router, service } = start('/r1/bogus', roomAnswers('r1'));
    const shown = show(router);
    await vi.waitFor(() => expect(shown.container.querySelector('[data-page="not-found"]')).not.toBeNull());
    expect(router.getSnapshot().error).toMatchObject({ status: 404, message: 'Not found' });
    expect(service.requests).toHaveLength(0);
  });

  it('answers a navigation from the open room without a request', async () => {
    const release = holdRoomData('r9', { room: roomRecord('r9'), items: [], providers: [] });
    const { router, service } = start('/', {});
    await router.start();
    await router.navigate('/r9/share');
    release();
    expect(router.getSnapshot().data).toMatchObject({ room: { id: 'r9' }, url: `${ORIGIN}/r9/share` });
    expect(service.paths().filter((p) => p.includes('r9'))).toEqual([]);
  });

  it.each([
    ['/rooms/abc?x=1', '/abc?x=1'],
    ['/discover/tv?ref=menu', '/discovery/apps?ref=menu#tv-and-cast'],
    ['/discovery/parties/', '/discovery/queue#party-requests'],
    ['/features/ai/settings/device', '/settings/device'],
    ['/features/ai', '/'],
  ])('redirects %s to %s', async (address, target) => {
    const { router } = start('/', { ...roomAnswers('abc'), '/_nuvas': jsonAnswer({}) });
    await router.start();
    await router.navigate(address);
    expect(shownAddress(router)).toBe(target);
    expect(router.getSnapshot().error).toBeUndefined();
  });
});

describe('library', () => {
  it.each([
    ['', { tab: 'discover', q: '', type: null }],
    ['?tab=mine&type=watch', { tab: 'mine', q: '', type: 'watch' }],
    ['?tab=bogus&type=video&q=%20jazz%20', { tab: 'discover', q: 'jazz', type: null }],
    [`?q=${'x'.repeat(150)}`, { tab: 'discover', q: 'x'.repeat(100), type: null }],
  ])('reads "%s"', (search, query) => expect(parseLibraryQuery(new URLSearchParams(search))).toEqual(query));

  it.each([
    [{ tab: 'discover', q: '', type: null }, '/library?tab=discover'],
    [{ tab: 'recent', q: 'lo fi', type: 'music' }, '/library?tab=recent&q=lo%20fi&type=music'],
  ] as const)('writes %j as %s', (query, address) => expect(libraryAddress(query)).toBe(address));

  it('searches public rooms with the query cut to 100 characters', async () => {
    const { router, service } = start(`/library?q=${'a'.repeat(150)}&type=watch`, {
      '/api/v3/rooms/public': jsonAnswer({ rooms: [], from: 0, to: 0, total: 7, count: 0 }),
      '/api/v2/stats': jsonAnswer({ totalListeners: 1, totalPlaylistItems: 2, totalRooms: 30 }),
    });
    await router.start();
    const search = service.requests.find((r) => r.url.pathname === '/api/v3/rooms/public')!.url.searchParams;
    expect(search.get('q')).toBe('a'.repeat(100));
    expect(search.get('roomType')).toBe('WATCH');
    expect(router.getSnapshot().data).toMatchObject({ publicTotal: 7, roomTotal: 30, rooms: [] });
  });

  it('says when the rooms could not be loaded', async () => {
    const { router } = start('/library?tab=discover&type=music', { '/api/v3/rooms/public': jsonAnswer({}, 500) });
    await router.start();
    expect(router.getSnapshot().data).toMatchObject({
      error: 'Rooms could not be loaded. Try again in a moment.',
      rooms: [],
    });
  });

  it('asks nothing for the other tabs', async () => {
    const { router, service } = start('/library?tab=favourites', {});
    await router.start();
    expect(router.getSnapshot().data).toMatchObject({ tab: 'favourites', rooms: [] });
    expect(service.requests).toHaveLength(0);
  });
});

describe('policy pages', () => {
  it('load their text from the data endpoint and show it as text only', async () => {
    const content = '# Your data\n\nWe keep <img src=x onerror="window.hacked=1"> nothing.\n\n- one\n- two';
    const { router, service } = start('/privacy-policy', { '/_nuvas': jsonAnswer({ title: 'Privacy', content }) });
    const shown = show(router);
    await vi.waitFor(() => expect(shown.text()).toContain('nothing.'));
    expect(service.paths()).toEqual(['/_nuvas?url=%2Fprivacy-policy']);
    expect(shown.container.querySelector('img')).toBeNull();
    expect(shown.container.querySelector('h2')?.textContent).toBe('Your data');
    expect(shown.container.querySelectorAll('li')).toHaveLength(2);
    expect(shown.text()).toContain('<img src=x onerror="window.hacked=1">');
  });

  it('shows "Quib is temporarily unavailable" when the endpoint answers 500', async () => {
    const { router } = start('/security', { '/_nuvas': jsonAnswer({ error: 'Boom' }, 500) });
    const shown = show(router);
    await vi.waitFor(() => expect(shown.text()).toContain('Quib is temporarily unavailable'));
    expect(shown.text()).toContain('Something went wrong. Try again or return home.');
  });
});

describe('resource routes', () => {
  it('answers "/resources/players" without a room with 400 "Room required"', async () => {
    const { router } = start('/', {});
    await router.start();
    const fetcher = router.createFetcher();
    await fetcher.load('/resources/players');
    expect(fetcher.getSnapshot().error).toMatchObject({ status: 400, message: 'Room required' });
  });
});

describe('rate limits', () => {
  const limited = (seconds: string) => () => new Response('{}', { status: 429, headers: { 'Retry-After': seconds } });

  it.each([
    ['/library', '/api/v3/rooms/public'],
    ['/preferences?tab=room&room=r1', '/api/v2/rooms/r1'],
    ['/resources/agents', '/api/v1/mcp/keys'],
    ['/resources/generations?id=5', '/api/v1/generations/5'],
    ['/resources/playbacks?ids=r1,r2&fresh=1', '/api/v2/rooms/r2/states'],
    ['/resources/profile', '/api/v1/sessions'],
    ['/resources/reactions?version=1.0.0', '/api/v1/changelogs/desktop/1.0.0/reactions'],
    ['/resources/remotes', '/api/v2/remotes'],
    ['/resources/rooms?tab=public', '/api/v3/rooms/public'],
    ['/resources/statistics', '/api/v2/stats'],
    ['/resources/suggestions?q=jazz', '/api/v3/rooms/public'],
  ])('%s answers a 429 of its own', async (address, path) => {
    const { router } = start('/', { '/api/v2/rooms/r1/states': jsonAnswer(playbackRecord), [path]: limited('90') });
    await router.start();
    const fetcher = router.createFetcher();
    await fetcher.load(address);
    expect(fetcher.getSnapshot().error).toMatchObject({
      status: 429,
      message: 'Too many requests. Try again in 2 minutes.',
    });
  });
});
