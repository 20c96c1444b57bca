import { describe, expect, it } from 'vitest';
import { dominantHue, hueAlong } from './artworkTint';

type Pixel = [number, number, number, number];
const image = (...runs: [Pixel, number][]) =>
  runs.flatMap(([pixel, count]) => Array.from({ length: count }, () => pixel).flat());

const RED: Pixel = [220, 20, 20, 255];
const GREEN: Pixel = [20, 200, 20, 255];
const BLUE: Pixel = [20, 20, 220, 255];

describe('dominantHue', () => {
  it.each<[string, number[], number | null]>([
    ['an empty image', [], null],
    ['greys only', image([[128, 128, 128, 255], 50], [[130, 140, 135, 255], 50]), null],
    ['colour only under the alpha limit', image([[RED[0], RED[1], RED[2], 127], 50]), null],
    ['pure red', image([RED, 10]), 0],
    ['pure green', image([GREEN, 10]), 120],
    ['pure blue', image([BLUE, 10]), 240],
    ['the most pixels win', image([RED, 3], [BLUE, 5]), 240],
    ['chroma outweighs count', image([RED, 4], [[140, 140, 200, 255], 6]), 0],
    ['greys do not dilute the colour', image([GREEN, 1], [[90, 90, 90, 255], 500]), 120],
    ['neighbours add half their weight', image([[220, 20, 60, 255], 4], [[220, 20, 100, 255], 3], [BLUE, 5]), 340],
    ['the first best bin on ties', image([RED, 5], [BLUE, 5]), 0],
    ['just under 360 stays in the last bin', image([[220, 20, 24, 255], 5]), 350],
  ])('%s', (_name, pixels, hue) => {
    expect(dominantHue(pixels)).toBe(hue);
  });
});

describe('hueAlong', () => {
  it.each([
    [350, 10, 0.5, 0],
    [10, 350, 0.5, 0],
    [0, 180, 1, 180],
    [40, 120, 0, 40],
    [40, 120, 1, 120],
    [40, 120, 0.5, 80],
    [40, 120, 0.25, 40 + 80 * 0.15625],
  ])('from %i to %i at %f', (from, to, progress, expected) => {
    expect(hueAlong(from, to, progress)).toBeCloseTo(expected, 6);
  });
});
