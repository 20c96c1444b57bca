import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, mockFetch } from '../../test/fetch';
import type { Result } from './errors';
import type { PlaybackState } from './records';
import {
  authorizationLink,
  createRoomStatesLoader,
  fetchProviders,
  parseTimeoutSetting,
  searchProvider,
} from './service';

describe('service settings', () => {
  it.each([
    [undefined, 10_000],
    ['2500', 2_500],
    ['false', false],
    ['0', 10_000],
    ['-5', 10_000],
    ['1.5', 10_000],
    ['soon', 10_000],
  ])('reads a time-out setting of %s as %s', (raw, ms) => {
    expect(parseTimeoutSetting(raw)).toBe(ms);
  });

  it.each([
    ['web', { flow: 'web', channel: 'c1' } as const, 'playlist=PL+1&flow=web&channel=c1'],
    ['native', { flow: 'native', challenge: 'ch' } as const, 'playlist=PL+1&flow=native&challenge=ch'],
  ])('links a %s authorization', (_label, flow, query) => {
    expect(authorizationLink('youtube', 'PL 1', flow, 'http://localhost:3018')).toBe(
      `http://localhost:3018/api/v1/authorizations/youtube?${query}`,
    );
  });
});

describe('calls with their own options', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('folds the white space of a search and does not retry it', async () => {
    const { requests } = mockFetch(new Response(null, { status: 502 }));
    await searchProvider('r1', 'youtube', '  daft \n  punk ');
    expect(requests).toHaveLength(1);
    expect(new URL(requests[0]!.url).searchParams.get('q')).toBe('daft punk');
  });

  it('loads the providers once for concurrent callers', async () => {
    const { requests } = mockFetch(json(['youtube']));
    const results = await Promise.all([fetchProviders(), fetchProviders()]);
    expect(results).toEqual([
      [null, ['youtube']],
      [null, ['youtube']],
    ]);
    expect(requests).toHaveLength(1);
  });
});

describe('playback states of a room list', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const state = { currentPlaylistItem: null, isPlaying: false, positionMs: 0, updatedAt: 'x', serverTimeMs: 0 };

  it('asks for at most four at a time and reuses an answer for 30 s', async () => {
    let running = 0;
    let peak = 0;
    const asked: string[] = [];
    const fetchState = async (id: string): Promise<Result<PlaybackState>> => {
      asked.push(id);
      running++;
      peak = Math.max(peak, running);
      await new Promise((resolve) => setTimeout(resolve, 100));
      running--;
      return [null, state];
    };
    const load = createRoomStatesLoader(fetchState);
    const ids = ['a', 'b', 'c', 'd', 'e', 'f', 'a'];
    const all = Promise.all(ids.map((id) => load(id)));
    await vi.advanceTimersByTimeAsync(300);
    await all;
    expect(peak).toBe(4);
    expect(asked).toEqual(['a', 'b', 'c', 'd', 'e', 'f']);

    await vi.advanceTimersByTimeAsync(29_000);
    await load('a');
    expect(asked).toHaveLength(6);
    await vi.advanceTimersByTimeAsync(1_000);
    const again = load('a');
    await vi.advanceTimersByTimeAsync(100);
    await again;
    expect(asked).toHaveLength(7);
  });
});
