import { describe, expect, it } from 'vitest';
import type { PlaylistItem } from '../../../shared/api/records';
import { itemRecord } from '../../../test/service';
import { marksOf, offTarget, ownItem, playbackChange, SeekAttempts, shouldPlay, type PlaybackMarks } from './target';

const video = itemRecord('v') as PlaylistItem;
const track: PlaylistItem = { ...video, id: 's', sourceType: 'soundcloud' };

describe('what a provider player should play', () => {
  it.each([
    {
      name: 'its own item, room playing',
      current: video,
      isPlaying: true,
      youtube: [video, true],
      soundcloud: [null, false],
    },
    {
      name: 'its own item, room paused',
      current: video,
      isPlaying: false,
      youtube: [video, false],
      soundcloud: [null, false],
    },
    {
      name: 'the other provider’s item',
      current: track,
      isPlaying: true,
      youtube: [null, false],
      soundcloud: [track, true],
    },
    { name: 'no item', current: null, isPlaying: true, youtube: [null, false], soundcloud: [null, false] },
  ] as const)('$name', ({ current, isPlaying, youtube, soundcloud }) => {
    const playback = { currentPlaylistItem: current, isPlaying };
    expect([ownItem('youtube', playback), shouldPlay('youtube', playback)]).toEqual(youtube);
    expect([ownItem('soundcloud', playback), shouldPlay('soundcloud', playback)]).toEqual(soundcloud);
  });

  it.each([
    { local: 58.5, wanted: 60, tolerance: 2, off: false },
    { local: 58.5, wanted: 60, tolerance: 1, off: true },
    { local: 62, wanted: 60, tolerance: 2, off: false },
    { local: 62.001, wanted: 60, tolerance: 2, off: true },
  ])('$local against $wanted within $tolerance: off $off', ({ local, wanted, tolerance, off }) => {
    expect(offTarget(local, wanted, tolerance)).toBe(off);
  });
});

describe('which store changes a player follows', () => {
  const before: PlaybackMarks = { updatedAt: 'u1', resetVersion: 1, isPlaying: true, itemId: 'a' };
  it.each([
    { name: 'nothing it follows', after: {}, change: null },
    { name: 'a new state', after: { updatedAt: 'u2' }, change: 'state' },
    { name: 'the playing flag alone', after: { isPlaying: false }, change: 'state' },
    { name: 'the item alone', after: { itemId: 'b' }, change: 'state' },
    { name: 'a reset with a new state', after: { resetVersion: 2, updatedAt: 'u2' }, change: 'reset' },
  ] as const)('$name', ({ after, change }) => {
    expect(playbackChange(before, { ...before, ...after })).toBe(change);
  });

  it('reads the marks from the store’s fields', () => {
    expect(marksOf({ updatedAt: 'u', resetVersion: 3, isPlaying: false, currentPlaylistItem: null })).toEqual({
      updatedAt: 'u',
      resetVersion: 3,
      isPlaying: false,
      itemId: null,
    });
  });
});

describe('the re-seeks of one state', () => {
  const limits = { attempts: 3, gapMs: 4_000, minGapMs: 1_000 };

  /** Runs a state whose widget never reaches the position: a check every `everyMs`, a seek whenever allowed. */
  function stubborn(everyMs: number, untilMs: number, start = 100_000): number[] {
    const attempts = new SeekAttempts(limits);
    attempts.renew();
    const seeks: number[] = [];
    for (let now = start; now <= start + untilMs; now += everyMs) {
      if (!attempts.mayCheck(now)) continue;
      attempts.seeked(now);
      seeks.push(now - start);
    }
    expect(attempts.due).toBe(false);
    return seeks;
  }

  it.each([
    { everyMs: 500, seeks: [0, 4_000, 8_000] },
    { everyMs: 3_000, seeks: [0, 6_000, 12_000] },
  ])('checked every $everyMs ms, seeks at $seeks and then leaves it', ({ everyMs, seeks }) => {
    expect(stubborn(everyMs, 30_000)).toEqual(seeks);
  });

  it('waits the short gap after a seek of its own before the first check', () => {
    const attempts = new SeekAttempts(limits);
    attempts.seeked(10_000);
    attempts.renew();
    expect([9_999, 10_999, 11_000].map((now) => attempts.mayCheck(now))).toEqual([false, false, true]);
  });

  it('stops checking once settled, until the next state', () => {
    const attempts = new SeekAttempts(limits);
    attempts.renew();
    attempts.settle();
    expect(attempts.mayCheck(50_000)).toBe(false);
    attempts.renew();
    expect(attempts.mayCheck(50_000)).toBe(true);
  });
});
