import { describe, expect, it } from 'vitest';
import { artworkFollows, firstRowLeaves, rowShifts, scrollSpeed } from './queueMotion';

describe('queue motion', () => {
  it.each([
    { name: 'the first sample', previous: null, next: { top: 500, at: 10 }, speed: 0, follows: true },
    { name: 'a slow scroll', previous: { top: 0, at: 0 }, next: { top: 58, at: 16 }, speed: 3.625, follows: true },
    { name: 'a fling', previous: { top: 0, at: 0 }, next: { top: 59, at: 16 }, speed: 59 / 16, follows: false },
    {
      name: 'a fling upwards',
      previous: { top: 900, at: 0 },
      next: { top: 0, at: 16 },
      speed: 900 / 16,
      follows: false,
    },
    { name: 'no time passed', previous: { top: 0, at: 5 }, next: { top: 400, at: 5 }, speed: 0, follows: true },
  ])('$name', ({ previous, next, speed, follows }) => {
    expect(scrollSpeed(previous, next)).toBeCloseTo(speed);
    expect(artworkFollows(scrollSpeed(previous, next))).toBe(follows);
  });

  it('lists the rows that moved, by how far they came', () => {
    const before = new Map([
      ['a', 0],
      ['b', 1],
      ['c', 2],
      ['d', 3],
    ]);
    expect([...rowShifts(before, ['c', 'a', 'b', 'd', 'new'])]).toEqual([
      ['c', 116],
      ['a', -58],
      ['b', -58],
    ]);
    expect(rowShifts(before, ['a', 'b', 'c', 'd']).size).toBe(0);
  });

  it.each([
    { name: 'the first row leaves at the top', before: ['a', 'b', 'c'], after: ['b', 'c'], top: 57, leaves: true },
    { name: 'the reader scrolled a row down', before: ['a', 'b', 'c'], after: ['b', 'c'], top: 58, leaves: false },
    { name: 'another row leaves', before: ['a', 'b', 'c'], after: ['a', 'c'], top: 0, leaves: false },
    { name: 'the first row moves down', before: ['a', 'b', 'c'], after: ['b', 'a', 'c'], top: 0, leaves: false },
    { name: 'an empty list', before: [], after: ['a'], top: 0, leaves: false },
  ])('$name', ({ before, after, top, leaves }) => {
    expect(firstRowLeaves(before, after, top)).toBe(leaves);
  });
});
