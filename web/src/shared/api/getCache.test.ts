import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, kinds, mockFetch, settle, status } from '../../test/fetch';
import { createServiceClients } from './service';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('GET cache', () => {
  it('shares one load between two concurrent /providers calls', async () => {
    const { requests } = mockFetch(json(['youtube', 'soundcloud']));
    const api = createServiceClients();
    const options = { cacheRequest: true, cacheTimeToLive: 300_000 };
    const [a, b] = await Promise.all([
      settle(api.get('/providers', {}, options)),
      settle(api.get('/providers', {}, options)),
    ]);
    expect(a).toEqual([null, ['youtube', 'soundcloud']]);
    expect(b).toEqual(a);
    expect(requests).toHaveLength(1);
  });

  it('answers from the cache for its time to live, then asks again', async () => {
    const { requests } = mockFetch(json({ name: 'a' }));
    const api = createServiceClients();
    await settle(api.get('/sessions', {}, { cacheRequest: true }));
    await vi.advanceTimersByTimeAsync(200);
    await settle(api.get('/sessions', {}, { cacheRequest: true }));
    expect(requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(500);
    await settle(api.get('/sessions', {}, { cacheRequest: true }));
    expect(requests).toHaveLength(2);
  });

  it('keys entries by headers too', async () => {
    const { requests } = mockFetch(json({ name: 'a' }));
    const api = createServiceClients();
    await settle(api.get('/sessions', {}, { cacheRequest: true }));
    await settle(api.get('/sessions', {}, { cacheRequest: true, headers: { 'X-Other': '1' } }));
    expect(requests).toHaveLength(2);
  });

  it('keeps a shared load going for the others when one caller aborts', async () => {
    let answer!: (response: Response) => void;
    const { requests } = mockFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    const api = createServiceClients();
    const first = new AbortController();
    const options = { cacheRequest: true, cacheTimeToLive: 300_000 };
    const aborted = api.get('/providers', {}, { ...options, signal: first.signal });
    const other = api.get('/providers', {}, options);
    await vi.advanceTimersByTimeAsync(10);
    first.abort();
    const [abortError] = await settle(aborted);
    expect(kinds(abortError).slice(0, 3)).toEqual(['ClientError', 'RetrySuppressedError', 'AbortError']);
    answer(json(['youtube']));
    expect(await settle(other)).toEqual([null, ['youtube']]);
    expect(requests).toHaveLength(1);
    expect((requests[0]!.init.signal as AbortSignal).aborted).toBe(false);
  });

  it('cancels a shared load that every caller gave up, and starts afresh after', async () => {
    const { requests } = mockFetch('hang', json(['soundcloud']));
    const api = createServiceClients();
    const a = new AbortController();
    const b = new AbortController();
    const options = { cacheRequest: true, cacheTimeToLive: 300_000 };
    const calls = [
      api.get('/providers', {}, { ...options, signal: a.signal }),
      api.get('/providers', {}, { ...options, signal: b.signal }),
    ];
    await vi.advanceTimersByTimeAsync(10);
    a.abort();
    b.abort();
    await Promise.all(calls.map((call) => settle(call)));
    expect((requests[0]!.init.signal as AbortSignal).aborted).toBe(true);
    expect(await settle(api.get('/providers', {}, options))).toEqual([null, ['soundcloud']]);
    expect(requests).toHaveLength(2);
  });

  it('does not keep a failure', async () => {
    const { requests } = mockFetch(status(404), json({ name: 'a' }));
    const api = createServiceClients();
    const [first] = await settle(api.get('/sessions', {}, { cacheRequest: true }));
    expect(first?.message).toBe('error getting cached response in get');
    const [second] = await settle(api.get('/sessions', {}, { cacheRequest: true }));
    expect(second).toBeNull();
    expect(requests).toHaveLength(2);
  });
});
