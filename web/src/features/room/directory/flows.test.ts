import { describe, expect, it } from 'vitest';
import { createAction } from './createRoute';
import { createExploreCache, exploreLoader } from './exploreRoute';
import { homeAction, JOIN_FAILED } from './homeRoute';
import { jsonAnswer, roomRecord, serveFetch } from '../../../test/service';

const ORIGIN = 'http://localhost:3018';
const post = (path: string, fields: Record<string, string | string[]>) => {
  const form = new FormData();
  for (const [key, value] of Object.entries(fields)) for (const item of [value].flat()) form.append(key, item);
  return new Request(ORIGIN + path, { method: 'POST', body: form });
};
const act = (path: string, fields: Record<string, string | string[]>) =>
  (path === '/' ? homeAction : createAction)({
    request: post(path, fields),
    params: {},
    serverAction: async () => null,
  });
const where = (answer: unknown) => (answer instanceof Response ? answer.headers.get('Location') : answer);
const failure =
  (status: number, headers: Record<string, string> = {}) =>
  () =>
    new Response(
      JSON.stringify({ namespace: 'rooms', error: 'failed', message: `status ${status}`, propagate: true }),
      { status, headers: { 'Content-Type': 'application/json', ...headers } },
    );

describe('joining from the home page', () => {
  it.each([
    ['a found room', jsonAnswer(roomRecord('late night')), 'MUSIC', '/late%20night'],
    ['a missing room', failure(404), 'MUSIC', '/rooms/create?name=Late+Night'],
    ['a missing watch room', failure(404), 'WATCH', '/rooms/create?name=Late+Night&type=watch'],
  ])('%s', async (_, answer, roomType, location) => {
    const { paths } = serveFetch({ '/api/v2/room-resolutions': answer });
    expect(where(await act('/', { intent: 'joinRoom', roomCode: '  Late Night ', roomType }))).toBe(location);
    expect(paths()).toEqual(['/api/v2/room-resolutions?name=Late+Night']);
  });

  it.each([
    ['a service failure', failure(500), 'status 500'],
    ['no answer', () => Promise.reject(new TypeError('down')), JOIN_FAILED],
  ])('shows %s instead of offering to create the room', async (_, answer, text) => {
    serveFetch({ '/api/v2/room-resolutions': answer });
    const result = await act('/', { intent: 'joinRoom', roomCode: 'Late Night' });
    expect(result).not.toBeInstanceOf(Response);
    expect((result as { error: string }).error).toContain(text);
  });
});

describe('creating a room', () => {
  const fields = {
    intent: 'createRoom',
    name: 'Late Night',
    roomType: 'WATCH',
    mode: 'host',
    enabledSources: ['youtube', 'soundcloud'],
    reservationToken: 'tok',
  };

  it('refuses a public room without a password before anything is sent', async () => {
    const { requests } = serveFetch({});
    expect(await act('/rooms/create', { ...fields, public: 'on' })).toEqual({
      error: 'Add an admin password before making this room public.',
    });
    expect(requests).toHaveLength(0);
  });

  it('sends the reservation token and, for a watch room, only YouTube, then opens the room', async () => {
    const { requests } = serveFetch({ '/api/v2/rooms': jsonAnswer(roomRecord('new room')) });
    expect(where(await act('/rooms/create', fields))).toBe('/new%20room');
    const body = JSON.parse(String(requests[0]!.init.body));
    expect(body).toMatchObject({
      name: 'Late Night',
      roomType: 'WATCH',
      mode: 'host',
      reservationToken: 'tok',
      settings: { enabledSources: ['youtube'] },
    });
    expect(body).not.toHaveProperty('password');
  });

  it.each([
    ['a taken name', 409, true],
    ['another failure', 500, false],
  ])('answers a reservation refused for %s with its error', async (_, status, unavailable) => {
    serveFetch({ '/api/v1/rooms/reservations': failure(status) });
    expect(await act('/rooms/create', { intent: 'reserveRoomName', name: ' Late Night ' })).toMatchObject({
      checkedName: 'Late Night',
      error: `status ${status}`,
      roomNameUnavailable: unavailable,
    });
  });
});

describe('the explore loader', () => {
  const load = (query: string, reason: 'navigation' | 'revalidation' = 'revalidation') =>
    exploreLoader({ request: new Request(`${ORIGIN}/rooms/explore${query}`), params: {}, reason }, (search) =>
      pages(search),
    );
  let pages: Parameters<typeof exploreLoader>[1] & {} = async () => ({ rooms: [], total: 0 });

  it.each([
    ['a page past the end', '?q=jazz&from=500', 30, '/rooms/explore?q=jazz&from=24'],
    ['a page past the end of nothing', '?from=12', 0, '/rooms/explore'],
    ['the last page', '?from=24', 30, null],
  ])('redirects %s to the last page', async (_, query, total, location) => {
    pages = async () => ({ rooms: [], total });
    const answer = await load(query);
    expect(answer instanceof Response ? answer.headers.get('Location') : null).toBe(location);
  });

  it('answers a first page opened from elsewhere at once, with the page still on its way', async () => {
    let arrive: (page: { rooms: never[]; total: number }) => void = () => undefined;
    pages = () => new Promise((resolve) => (arrive = resolve));
    const answer = (await load('', 'navigation')) as { page: Promise<unknown> };
    expect(answer.page).toBeInstanceOf(Promise);
    arrive({ rooms: [], total: 3 });
    expect(await answer.page).toEqual({ rooms: [], total: 3 });
  });

  it.each([
    ['a rate limit', failure(429, { 'Retry-After': '30' }), 429, { 'retry-after': '30' }],
    ['a service failure', failure(502), 502, {}],
    ['no answer', () => Promise.reject(new TypeError('down')), 503, undefined],
  ])('answers %s without rooms, with its status and headers', async (_, answer, status, headers) => {
    const { paths } = serveFetch({ '/api/v3/rooms/public': answer });
    const request = new Request(`${ORIGIN}/rooms/explore?from=13&type=music`);
    const data = (await exploreLoader({ request, params: {}, reason: 'revalidation' }, createExploreCache())) as {
      page: { rooms: unknown[]; status: number; headers?: Record<string, string> };
    };
    expect(paths()).toEqual(['/api/v3/rooms/public?roomType=MUSIC&from=12&to=23']);
    expect(data.page).toMatchObject({ rooms: [], total: 0, status });
    if (headers) expect(data.page.headers).toMatchObject(headers);
    else expect(data.page.headers).toBeUndefined();
  });
});
