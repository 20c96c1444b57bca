import { describe, expect, it } from 'vitest';
import type { PlaybackState, PlaylistItem } from '../../../shared/api/records';
import { itemRecord } from '../../../test/service';
import { alignmentReporter, isAligned, LocalSeekWatch } from './alignment';

const item = itemRecord('a') as PlaylistItem;
const room = (fields: Partial<PlaybackState> = {}, positionMs = 60_000) => ({
  authoritativePlayback: {
    currentPlaylistItem: item,
    isPlaying: true,
    positionMs,
    updatedAt: 'u',
    serverTimeMs: 0,
    ...fields,
  },
  getAuthoritativePositionMs: () => positionMs,
});

describe('alignment with the room’s record', () => {
  it.each([
    { name: 'same item, playing, on time', local: { itemId: 'a', playing: true, positionMs: 60_000 }, aligned: true },
    { name: 'at the edge of the window', local: { itemId: 'a', playing: true, positionMs: 62_000 }, aligned: true },
    { name: 'just past it', local: { itemId: 'a', playing: true, positionMs: 57_999 }, aligned: false },
    { name: 'paused while the room plays', local: { itemId: 'a', playing: false, positionMs: 60_000 }, aligned: false },
    { name: 'another item', local: { itemId: 'b', playing: true, positionMs: 60_000 }, aligned: false },
  ])('$name', ({ local, aligned }) => {
    expect(isAligned(local, room())).toBe(aligned);
  });

  it('is judged against the record, not against an empty room', () => {
    expect(isAligned({ itemId: 'a', playing: true, positionMs: 0 }, room({ currentPlaylistItem: null }, 0))).toBe(
      false,
    );
  });
});

describe('alignment reports', () => {
  it.each([
    { missesToReport: 1, checks: [true, false, false, true, false], reports: [true, false, false, true, false] },
    // A single miss goes unreported; every check after a second one in a row reports it.
    {
      missesToReport: 2,
      checks: [true, false, true, false, false, false, true],
      reports: [true, true, false, false, true],
    },
  ])('after $missesToReport miss(es) in a row', ({ missesToReport, checks, reports }) => {
    const sent: boolean[] = [];
    const check = alignmentReporter(missesToReport, (aligned) => sent.push(aligned));
    checks.forEach(check);
    expect(sent).toEqual(reports);
  });
});

describe('the listener’s own seeks', () => {
  const limits = { jumpMs: 2_000, reportGapMs: 1_000 };
  type Step = [at: number, positionMs: number, playing?: boolean, ours?: boolean, itemId?: string];
  it.each<{ name: string; steps: Step[]; reports: (number | null)[] }>([
    {
      name: 'play at its pace',
      steps: [
        [0, 10_000],
        [500, 10_500],
        [1_000, 11_000],
      ],
      reports: [null, null, null],
    },
    {
      name: 'a jump ahead',
      steps: [
        [0, 10_000],
        [500, 40_000],
      ],
      reports: [null, 40_000],
    },
    {
      name: 'a jump back of exactly the limit',
      steps: [
        [0, 10_000],
        [500, 8_500],
      ],
      reports: [null, 8_500],
    },
    {
      name: 'a paused player that stays',
      steps: [
        [0, 10_000, false],
        [500, 10_000, false],
      ],
      reports: [null, null],
    },
    {
      name: 'a paused player that moves',
      steps: [
        [0, 10_000, false],
        [500, 12_000, false],
      ],
      reports: [null, 12_000],
    },
    {
      name: 'the page’s own move',
      steps: [
        [0, 10_000],
        [500, 40_000, true, true],
      ],
      reports: [null, null],
    },
    {
      name: 'another item',
      steps: [
        [0, 10_000],
        [500, 0, true, false, 'b'],
      ],
      reports: [null, null],
    },
    {
      name: 'two jumps within the gap',
      steps: [
        [0, 10_000],
        [500, 40_000],
        [1_000, 80_000],
        [1_500, 120_000],
      ],
      reports: [null, 40_000, null, 120_000],
    },
  ])('$name', ({ steps, reports }) => {
    const watch = new LocalSeekWatch(limits);
    const base = 1_000_000;
    const got = steps.map(([at, positionMs, playing = true, ours = false, itemId = 'a']) =>
      watch.sample(base + at, { itemId, playing, positionMs }, ours),
    );
    expect(got).toEqual(reports);
  });

  it('compares nothing across a forgotten sample', () => {
    const watch = new LocalSeekWatch(limits);
    watch.sample(1_000_000, { itemId: 'a', playing: true, positionMs: 10_000 }, false);
    watch.forget();
    expect(watch.sample(1_000_500, { itemId: 'a', playing: true, positionMs: 40_000 }, false)).toBeNull();
  });
});
