import * as v from 'valibot';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, kinds, mockFetch, settle, status } from '../../test/fetch';
import { createClient } from './client';
import { ClientError, HTTPError, RetryExhaustedError, RetrySuppressedError, ValidationError } from './errors';
import { createServiceClients } from './service';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const room = {
  id: 'r1',
  name: 'Room',
  createdAt: '2024-01-01T00:00:00Z',
  hasPassword: false,
  settings: {
    skipAllowed: true,
    democraticSkip: true,
    skipVoteThreshold: 0.5,
    maxContinuousAdds: 3,
    removeOnPlay: false,
    allowDuplicates: false,
    enabledSources: ['youtube'],
    public: false,
    playlistImport: true,
  },
  roomGenerationMaxDailyCount: 3,
  roomGenerationMaxExistingPlaylistItems: 0,
};

describe('retries of the service clients', () => {
  it('reads a GET answered 502, 502, 200 on the third attempt, a second apart', async () => {
    const { requests } = mockFetch(status(502), status(502), json(room));
    const api = createServiceClients();
    const [error, value] = await settle(api.v2.get('/rooms/{id}', { id: 'r1' }));
    expect(error).toBeNull();
    expect(value?.mode).toBe('server');
    expect(requests).toHaveLength(3);
    const gaps = requests.slice(1).map((request, i) => request.at - requests[i]!.at);
    for (const gap of gaps) {
      expect(gap).toBeGreaterThanOrEqual(1_000);
      expect(gap).toBeLessThan(1_200);
    }
    await vi.advanceTimersByTimeAsync(10_000);
    expect(requests).toHaveLength(3);
  });

  it.each([
    ['a 503', 503],
    ['a 404', 404],
    ['a 401', 401],
  ])('gives up on %s after one request', async (_label, code) => {
    const { requests } = mockFetch(status(code));
    const api = createServiceClients();
    const [error] = await settle(api.v2.get('/rooms/{id}', { id: 'r1' }));
    expect(requests).toHaveLength(1);
    expect(error?.message).toBe('error doing request in get');
    expect(kinds(error)).toEqual(['ClientError', 'RetrySuppressedError', 'HTTPError']);
    expect((error?.cause as RetrySuppressedError).cause).toBeInstanceOf(HTTPError);
  });

  it('gives up after three 502s with the number of attempts', async () => {
    const { requests } = mockFetch(status(502));
    const api = createServiceClients();
    const [error] = await settle(api.get('/generations/{id}', { id: '7' }));
    expect(requests).toHaveLength(3);
    const exhausted = error?.cause as RetryExhaustedError;
    expect(exhausted).toBeInstanceOf(RetryExhaustedError);
    expect(exhausted.message).toBe('error retries exhausted');
    expect(exhausted.attempts).toBe(3);
  });

  it('aborts an attempt after 10,000 ms and retries it; three time-outs exhaust the call', async () => {
    const { requests } = mockFetch('hang');
    const api = createServiceClients();
    const [error] = await settle(api.get('/sessions'));
    expect(requests.map((request) => request.at - requests[0]!.at)).toEqual([0, 11_000, 22_000]);
    expect(kinds(error)).toEqual(['ClientError', 'RetryExhaustedError', 'TimeoutError']);
    expect((error?.cause as Error).cause).toHaveProperty('message', 'error request timed out after 10000ms');
  });

  it('never retries a call that the caller aborted, nor waits out the pause', async () => {
    const { requests } = mockFetch(status(502), json({ name: 'x' }));
    const api = createServiceClients();
    const controller = new AbortController();
    const call = api.get('/sessions', {}, { signal: controller.signal });
    await vi.advanceTimersByTimeAsync(500);
    controller.abort();
    const [error] = await settle(call);
    expect(requests).toHaveLength(1);
    expect(error?.cause).toBeInstanceOf(RetrySuppressedError);
    expect(kinds(error)).toContain('AbortError');
  });

  it('never retries a call aborted in flight', async () => {
    const { requests } = mockFetch('hang');
    const api = createServiceClients();
    const controller = new AbortController();
    const call = api.get('/sessions', {}, { signal: controller.signal });
    await vi.advanceTimersByTimeAsync(100);
    controller.abort();
    const [error] = await settle(call);
    expect(requests).toHaveLength(1);
    expect(kinds(error).slice(0, 3)).toEqual(['ClientError', 'RetrySuppressedError', 'AbortError']);
  });

  it('retries a network failure of a read', async () => {
    const { requests } = mockFetch(new TypeError('Failed to fetch'), json({ name: 'Ann' }));
    const [error, value] = await settle(createServiceClients().get('/sessions'));
    expect(error).toBeNull();
    expect(value).toEqual({ name: 'Ann' });
    expect(requests).toHaveLength(2);
  });

  it('honours a per-call retry of 0', async () => {
    const { requests } = mockFetch(status(502));
    await settle(createServiceClients().get('/sessions', {}, { retry: 0 }));
    expect(requests).toHaveLength(1);
  });
});

describe('retries of writes', () => {
  const table = { '/things': { post: { response: v.unknown() }, delete: { response: v.unknown() } } };
  const engine = () => createClient(table, { baseUrl: 'http://test/api' });

  it.each([
    ['502 (the relay may have sent the request)', () => status(502)],
    ['504', () => status(504)],
    ['500', () => status(500)],
    ['a network failure', () => new TypeError('Failed to fetch')],
  ])('a POST answered %s is sent once', async (_label, reply) => {
    const { requests } = mockFetch(reply());
    const [error] = await settle(engine().post('/things', {}, { a: 1 }));
    expect(error).toBeInstanceOf(ClientError);
    expect(requests).toHaveLength(1);
  });

  it('a POST that timed out is sent once', async () => {
    const { requests } = mockFetch('hang');
    const [error] = await settle(engine().post('/things', {}, {}, { timeout: 1_000 }));
    expect(kinds(error)).toContain('TimeoutError');
    expect(requests).toHaveLength(1);
  });

  it.each([429, 503, 408])('a DELETE refused with %i is tried again', async (code) => {
    const { requests } = mockFetch(status(code), json({ ok: true }));
    const [error] = await settle(engine().delete('/things'));
    expect(error).toBeNull();
    expect(requests).toHaveLength(2);
  });

  it('a service client never retries a POST on 502', async () => {
    const { requests } = mockFetch(status(502));
    await settle(createServiceClients().post('/tokens/casting', {}, { roomId: 'r1' }));
    expect(requests).toHaveLength(1);
  });
});

describe('requests', () => {
  it('sends the validated body as JSON with the service defaults', async () => {
    const { requests } = mockFetch(json({ ...room, unknownField: 1 }));
    const api = createServiceClients();
    const [error, value] = await settle(api.v2.post('/rooms', {}, { name: '  Friday  ', roomType: 'WATCH' }));
    expect(error).toBeNull();
    expect(value).not.toHaveProperty('unknownField');
    const [request] = requests;
    expect(request?.url).toMatch(/\/api\/v2\/rooms$/);
    expect(request?.method).toBe('POST');
    expect(request?.body).toBe('{"name":"Friday","roomType":"WATCH"}');
    expect(request?.headers).toMatchObject({ accept: 'application/json', 'content-type': 'application/json' });
    expect(request?.init.credentials).toBe('include');
  });

  it('sends a PlaybackChange position rounded', async () => {
    const { requests } = mockFetch(
      json({ currentPlaylistItem: null, isPlaying: false, positionMs: 0, updatedAt: 'x', serverTimeMs: 1 }),
    );
    await settle(
      createServiceClients().v2.put('/rooms/{id}/states', { id: 'r1' }, { action: 'seek', positionMs: 1234.6 }),
    );
    expect(requests[0]?.body).toBe('{"action":"seek","positionMs":1235}');
  });

  it('never sends a body that fails its schema', async () => {
    const { requests } = mockFetch(json(room));
    const [error] = await settle(createServiceClients().v2.post('/rooms', {}, { name: 'x'.repeat(101) }));
    expect(requests).toHaveLength(0);
    expect(error?.message).toBe('error parsing request in post');
    expect(error?.cause).toBeInstanceOf(ValidationError);
    expect((error?.cause as ValidationError).issues[0]?.message).toBe('Room names can be at most 100 characters.');
  });

  it('refuses a query out of range before sending', async () => {
    const { requests } = mockFetch(json({}));
    const [error] = await settle(createServiceClients().v3.get('/rooms/public', { $search: { to: 2147483648 } }));
    expect(requests).toHaveLength(0);
    expect(error?.message).toBe('error constructing URL in get');
    expect((error?.cause as Error).message).toBe('error extracting search params');
  });

  it('fails an answer that lacks a required field, without retrying it', async () => {
    const partial: Partial<typeof room> = { ...room };
    delete partial.roomGenerationMaxDailyCount;
    const { requests } = mockFetch(json(partial));
    const [error] = await settle(createServiceClients().v2.get('/rooms/{id}', { id: 'r1' }));
    expect(error?.message).toBe('error parsing response in get');
    expect(requests).toHaveLength(1);
  });

  it('keeps secrets of an answer out of the error text', async () => {
    const secret = 'sk-live-0123456789';
    mockFetch(
      json({ token: secret, expiresAt: 42, roomId: secret }),
      json({ key: secret, expiresAt: { secret } }),
      json({ action: secret }),
    );
    const api = createServiceClients();
    const [casting] = await settle(api.post('/tokens/casting', {}, { roomId: 'r1' }));
    const [agent] = await settle(api.post('/mcp/keys', {}, {}));
    // The failing value itself is the secret: valibot would quote it in `received` and its message.
    const [skip] = await settle(api.v2.post('/rooms/{id}/skips', { id: 'r1' }, {}));
    for (const error of [casting, agent, skip]) {
      const validation = error?.cause as ValidationError;
      expect(validation).toBeInstanceOf(ValidationError);
      expect(validation.message).toMatch(/^error validating response in post; issues: \[/);
      expect(validation.message).not.toContain(secret);
      expect(JSON.stringify(validation.issues)).not.toContain(secret);
    }
    const issue = (casting?.cause as ValidationError).issues[0];
    expect(issue).toMatchObject({ path: ['expiresAt'], expected: 'string', received: 'number' });
  });

  it.each([
    ['a 204', status(204), null],
    ['an empty 200', status(200), null],
    ['a JSON body', json({ a: 1 }), { a: 1 }],
    ['a +json body', new Response('{"b":2}', { headers: { 'Content-Type': 'application/problem+json' } }), { b: 2 }],
    ['a text body', new Response('hello', { headers: { 'Content-Type': 'text/plain' } }), 'hello'],
  ])('reads %s', async (_label, reply, expected) => {
    mockFetch(reply);
    const client = createClient({ '/x': { get: {} } }, { baseUrl: 'http://test/api' });
    const [error, value] = await settle(client.get('/x'));
    expect(error).toBeNull();
    expect(value).toEqual(expected);
  });

  it('merges headers, a null removing a default', async () => {
    const { requests } = mockFetch(json({}));
    const client = createClient(
      { '/x': { get: {} } },
      { baseUrl: 'http://test/api', headers: { 'X-A': '1', 'X-B': '2' } },
    );
    await settle(client.get('/x', {}, { headers: { accept: null, 'x-b': '3' } }));
    expect(requests[0]?.headers).toEqual({ 'x-a': '1', 'x-b': '3' });
  });

  it('names an endpoint without the method', async () => {
    const client = createClient({ '/x': { get: {} } }, { baseUrl: 'http://test/api' });
    const [error] = await (client as unknown as { post: typeof client.get }).post('/x');
    expect(error?.message).toBe('error no schemas found for /x');
  });

  it('builds a controller client that names the remote', async () => {
    const { requests } = mockFetch(json({ enabled: true, online: true }));
    const [, status_] = await settle(
      createServiceClients({ 'X-Quib-Remote-ID': 'rem-1' }).v2.get('/remotes/{id}', { id: 'rem-1' }),
    );
    expect(requests[0]?.headers['x-quib-remote-id']).toBe('rem-1');
    expect(status_).toMatchObject({ currentRoomId: '', paired: false, playbackPositionMs: 0 });
  });
});

describe('roomExists', () => {
  it.each([
    [404, false],
    [200, true],
    [204, true],
  ])('reads %i as %s with one HEAD request', async (code, exists) => {
    const { requests } = mockFetch(status(code));
    const [error, value] = await createServiceClients().roomExists('a b');
    expect(error).toBeNull();
    expect(value).toBe(exists);
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ method: 'HEAD' });
    expect(requests[0]?.url).toMatch(/\/api\/v1\/rooms\/a%20b$/);
  });

  it('fails on another status without retrying', async () => {
    const { requests } = mockFetch(status(502));
    const [error] = await createServiceClients().roomExists('r1');
    expect(error).toBeInstanceOf(HTTPError);
    expect(requests).toHaveLength(1);
  });
});
