import { describe, expect, it } from 'vitest';
import type { LibraryRoom } from '../../shared/storage/stores';
import {
  discoverCountLine,
  lastVisited,
  libraryRows,
  renderedRows,
  savedCountLine,
  savedRooms,
  splitLive,
} from './rows';

describe('libraryRows', () => {
  const H = 58;
  it.each([
    ['the top of a long list', 100, 0, 580, null, { start: 0, end: 14 }],
    ['scrolled by 20 rows', 100, -20 * H, 580, null, { start: 16, end: 34 }],
    ['the end of the list', 30, -25 * H, 580, null, { start: 21, end: 30 }],
    ['a list below the window', 100, 600, 580, null, { start: 0, end: 0 }],
    ['a list above the window', 10, -20 * H, 580, null, { start: 0, end: 0 }],
    ['an empty list', 0, 0, 580, null, { start: 0, end: 0 }],
    ['a small scroll keeps the range', 100, -1 * H, 580, { start: 0, end: 14 }, { start: 0, end: 14 }],
    ['a range no longer covering the margin moves', 100, -3 * H, 580, { start: 0, end: 14 }, { start: 0, end: 17 }],
    ['a range far too long is replaced', 100, 0, 580, { start: 0, end: 40 }, { start: 0, end: 14 }],
  ])('%s', (_, count, top, view, previous, range) => expect(libraryRows(count, top, view, H, previous)).toEqual(range));
});

describe('renderedRows', () => {
  const range = { start: 10, end: 20 };
  const span = (start: number, end: number) => Array.from({ length: end - start }, (_, i) => start + i);
  it.each([
    ['the range when nothing is focused', range, 100, null, true, span(10, 20)],
    ['a focused row inside the range once', range, 100, 15, true, span(10, 20)],
    ['a focused row above the range first', range, 100, 3, true, [3, ...span(10, 20)]],
    ['a focused row below the range last', range, 100, 42, true, [...span(10, 20), 42]],
    ['only the focused row when no part of the list is visible', { start: 0, end: 0 }, 100, 7, true, [7]],
    ['a focused index past a shortened list not at all', range, 12, 30, true, span(10, 12)],
    ['nothing in desktop mode before the first measurement', null, 100, null, true, []],
    ['the first 18 rows in web mode before the first measurement', null, 100, null, false, span(0, 18)],
    ['a shorter list whole in web mode', null, 5, null, false, span(0, 5)],
    ['the measured range in web mode once measured', range, 100, null, false, span(10, 20)],
    ['the focused row with the first 18 in web mode', null, 100, 25, false, [...span(0, 18), 25]],
  ] as const)('%s', (_, shown, count, focused, desktop, expected) =>
    expect(renderedRows(shown, count, focused, desktop)).toEqual(expected),
  );
});

const room = (id: string, patch: Partial<LibraryRoom>): LibraryRoom => ({
  id,
  name: id,
  roomType: 'MUSIC',
  visitedAt: 0,
  favourite: false,
  admin: false,
  ...patch,
});

describe('savedRooms', () => {
  const list = [
    room('Jazz Cellar', { visitedAt: 10, favourite: true }),
    room('Movie Night', { visitedAt: 30, roomType: 'WATCH', admin: true }),
    room('Saved Only', { favourite: true }),
    room('jazz brunch', { visitedAt: 20, admin: true }),
  ];
  const ids = (rooms: LibraryRoom[]) => rooms.map((r) => r.id);
  it.each([
    ['recent, newest first', 'recent', undefined, '', ['Movie Night', 'jazz brunch', 'Jazz Cellar']],
    ['favourites', 'favourites', undefined, '', ['Jazz Cellar', 'Saved Only']],
    ['mine', 'mine', undefined, '', ['Movie Night', 'jazz brunch']],
    ['by type', 'recent', 'WATCH', '', ['Movie Night']],
    ['by a part of the name in any case', 'recent', undefined, 'JAZZ', ['jazz brunch', 'Jazz Cellar']],
  ] as const)('%s', (_, tab, type, q, expected) => expect(ids(savedRooms(list, tab, type, q))).toEqual(expected));
});

describe('count lines', () => {
  it.each([
    [{ shown: 5, total: 5, q: 'x' }, '5 matching public rooms'],
    [{ shown: 1, total: 1, q: 'x' }, '1 matching public room'],
    [{ shown: 50, total: 1234, q: 'x' }, 'Showing 50 of 1,234 matching public rooms'],
    [{ shown: 50, total: 80, roomTotal: 2000, q: '' }, 'Showing 50 of 80 public · 2,000 total'],
    [{ shown: 50, total: 80, q: '' }, 'Showing 50 of 80 public rooms'],
    [{ shown: 3, total: 3, roomTotal: 9, q: '' }, '3 public · 9 total'],
    [{ shown: 1, total: 1, roomTotal: 1, q: '' }, '1 public room'],
  ])('%j → %s', (input, line) => expect(discoverCountLine(input)).toBe(line));
  it('counts saved rooms', () => {
    expect(savedCountLine(1)).toBe('1 room · Saved on this device');
    expect(savedCountLine(1200)).toBe('1,200 rooms · Saved on this device');
  });
});

describe('lastVisited', () => {
  const now = 1_000_000_000_000;
  it.each([
    [0, 'Saved'],
    [now - 30_000, 'Just now'],
    [now - 5 * 60_000, '5 minutes ago'],
    [now - 3 * 3_600_000, '3 hours ago'],
    [now - 86_400_000, 'yesterday'],
    [now - 4 * 86_400_000, '4 days ago'],
  ])('%i → %s', (at, text) => expect(lastVisited(at, now, 'en')).toBe(text));
  // A system locale such as C or POSIX reaches the page as a language that is no language tag.
  it.each(['C', 'C.UTF-8', ''])('words a language %j that is no tag in the default language', (language) => {
    expect(lastVisited(now - 5 * 60_000, now, language)).toBe(lastVisited(now - 5 * 60_000, now));
  });
});

describe('splitLive', () => {
  const entry = (id: string, listenerCount: number) => ({
    id,
    name: id,
    roomType: 'MUSIC' as const,
    listenerCount,
    playlistItemCount: 0,
  });
  it('puts at most three rooms with listeners apart, only without a query', () => {
    const list = [entry('a', 0), entry('b', 2), entry('c', 1), entry('d', 5), entry('e', 3)];
    expect(splitLive(list, '').live.map((r) => r.id)).toEqual(['b', 'c', 'd']);
    expect(splitLive(list, '').rest.map((r) => r.id)).toEqual(['a', 'e']);
    expect(splitLive(list, 'q').live).toEqual([]);
  });
});
