import { describe, expect, it } from 'vitest';
import { exploreAddress, lastPageFrom, parseExploreSearch } from './explore';

const parse = (query: string) => parseExploreSearch(new URLSearchParams(query));

describe('parseExploreSearch', () => {
  it.each([
    ['', { q: '', roomType: null, live: false, from: 0 }],
    ['from=13', { from: 12 }],
    ['from=24', { from: 24 }],
    ['from=-12', { from: 0 }],
    ['from=1.5', { from: 0 }],
    ['from=2147483638', { from: 2147483628 }],
    ['from=2147483639', { from: 0 }],
    ['from=99999999999999999999', { from: 0 }],
    ['type=WATCH', { roomType: null }],
    ['type=watch&live=true', { roomType: 'WATCH', live: true }],
    ['live=1', { live: false }],
    [`q=${encodeURIComponent('  jazz  ')}`, { q: 'jazz' }],
    [`q=${'y'.repeat(120)}`, { q: 'y'.repeat(100) }],
  ])('%j', (query, expected) => expect(parse(query)).toMatchObject(expected));
});

describe('exploreAddress', () => {
  it.each([
    [{ q: '', roomType: null, live: false, from: 0 }, '/rooms/explore'],
    [
      { q: 'a b', roomType: 'WATCH' as const, live: true, from: 24 },
      '/rooms/explore?type=watch&q=a+b&live=true&from=24',
    ],
    [{ q: '', roomType: 'MUSIC' as const, live: false, from: 0 }, '/rooms/explore?type=music'],
  ])('%j → %s', (search, address) => expect(exploreAddress(search)).toBe(address));
});

describe('lastPageFrom', () => {
  it.each([
    [500, 30, 24],
    [24, 24, 12],
    [12, 0, 0],
    [0, 0, null],
    [12, 30, null],
    [36, 36, 24],
  ])('from %i of %i → %j', (from, total, answer) => expect(lastPageFrom(from, total)).toBe(answer));
});
