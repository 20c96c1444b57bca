import { describe, expect, it } from 'vitest';
import { createPlaybacksCache, normaliseSuggestion, rankSuggestions } from './resources';

describe('suggestions and playbacks', () => {
  it.each([
    ['Lo-Fi  Beats!!', 'lo-fi-beats'],
    ['__Jazz__ _ night--', 'jazz-night'],
    ['Café Ünïcode', 'café-ünïcode'],
    [`${'ab '.repeat(60)}`, 'ab-'.repeat(34).slice(0, 100).replace(/-+$/, '')],
  ])('normalises the suggestion query %j', (q, normalised) => expect(normaliseSuggestion(q)).toBe(normalised));

  it('ranks suggestions by how the id matches, then playing, then listeners', () => {
    const room = (id: string, listenerCount = 0, isPlaying = false) =>
      ({ id, name: id, roomType: 'MUSIC', listenerCount, playlistItemCount: 1, isPlaying }) as const;
    const ranked = rankSuggestions('jazz', [
      room('late-jazz', 9),
      room('smooth', 50, true),
      room('jazz-club', 1),
      room('jazz'),
      room('jazzy', 3, true),
      room('late-jazz-2', 9, true),
    ]);
    expect(ranked.map((r) => r.id)).toEqual(['jazz', 'jazzy', 'jazz-club', 'late-jazz-2', 'late-jazz']);
  });

  it('fetches each playback once, at most 60 rooms, and reuses answers', async () => {
    const fetched: string[] = [];
    const load = createPlaybacksCache(async (id) => {
      fetched.push(id);
      return [null, { currentPlaylistItem: null, isPlaying: false, positionMs: 0, updatedAt: '', serverTimeMs: 0 }];
    });
    const ids = Array.from({ length: 61 }, (_, i) => `r${i}`);
    const { states } = await load(['r0', ...ids, 'r0'], false);
    expect(fetched).toHaveLength(60);
    expect(Object.keys(states)).toHaveLength(60);
    await load(['r0', 'r1'], false);
    expect(fetched).toHaveLength(60);
    await load(['r0'], true);
    expect(fetched).toHaveLength(61);
  });
});
