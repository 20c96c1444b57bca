import { beforeEach, describe, expect, it } from 'vitest';
import {
  chooseRoomTab,
  decodePreferences,
  encodePreferences,
  nextRecentRooms,
  parseRecentRooms,
  readPreferencesTheme,
  readRecentRooms,
  rememberRecentRoom,
  writePreferences,
} from './cookies';

const encode = (value: unknown) => encodeURIComponent(JSON.stringify(value));
const room = (id: string, name = `Room ${id}`) => ({ id, name });

function clearCookies() {
  for (const part of document.cookie.split(';')) {
    const name = part.split('=')[0]?.trim();
    if (name) document.cookie = `${name}=; path=/; Max-Age=0`;
  }
}

beforeEach(() => {
  clearCookies();
  localStorage.clear();
});

describe('recent-room cookie', () => {
  it.each([
    ['four valid entries', [room('a'), room('b'), room('c'), room('d')], ['a', 'b', 'c']],
    ['a 100-character name', [room('a', 'n'.repeat(100))], ['a']],
    ['a 101-character name', [room('a', 'n'.repeat(101)), room('b')], ['b']],
    ['repeated ids', [room('a'), room('a'), room('b')], ['a', 'b']],
    ['an empty id and an 800-character id', [room(''), room('i'.repeat(800)), room('c')], ['c']],
    ['entries of the wrong shape', [null, 'a', { id: 1, name: 'x' }, room('d')], ['d']],
  ])('keeps, of %s, the valid ones up to three', (_label, entries, ids) => {
    expect(parseRecentRooms(encode(entries)).map((item) => item.id)).toEqual(ids);
  });

  it.each([
    ['a missing value', null],
    ['a value over 3,500 characters', encode([room('a', 'x'.repeat(100))]).padEnd(3_501, '%20')],
    ['text that is not JSON', '%7Bnope'],
    ['JSON that is not a list', encode({ id: 'a', name: 'b' })],
  ])('reads %s as no rooms', (_label, value) => {
    expect(parseRecentRooms(value)).toEqual([]);
  });

  it('puts the opened room first, without its older entry, at most three', () => {
    const next = nextRecentRooms([room('a'), room('b'), room('c')], room('c', 'C again'));
    expect(parseRecentRooms(next)).toEqual([room('c', 'C again'), room('a'), room('b')]);
    const full = nextRecentRooms([room('a'), room('b'), room('c')], room('d'));
    expect(parseRecentRooms(full).map((item) => item.id)).toEqual(['d', 'a', 'b']);
  });

  it('cuts a 150-character name to 100', () => {
    const next = nextRecentRooms([], room('a', 'é'.repeat(150)));
    expect(parseRecentRooms(next)[0]?.name).toBe('é'.repeat(100));
  });

  it('drops older entries until the value fits, and writes nothing for a room that cannot fit', () => {
    const long = (id: string) => room(id, '☃'.repeat(100));
    const next = nextRecentRooms([long('b'.repeat(700)), long('c'.repeat(700))], long('a'.repeat(700)));
    expect(next!.length).toBeLessThanOrEqual(3_500);
    expect(parseRecentRooms(next).map((item) => item.id[0])).toEqual(['a', 'b']);
    expect(nextRecentRooms([], room('x'.repeat(800)))).toBeNull();
    expect(nextRecentRooms([], room(''))).toBeNull();
  });

  it('is read back per room kind', () => {
    rememberRecentRoom('music', room('m1'));
    rememberRecentRoom('watch', room('w1'));
    rememberRecentRoom('music', room('m2'));
    expect(readRecentRooms('music').map((item) => item.id)).toEqual(['m2', 'm1']);
    expect(readRecentRooms('watch').map((item) => item.id)).toEqual(['w1']);
  });
});

describe('room tab', () => {
  it.each([
    ['recent', 'public', false, true, 'recent'],
    ['bogus', 'recent', false, true, 'recent'],
    [null, null, true, false, 'recent'],
    [null, null, true, true, 'public'],
    [null, 'bogus', false, false, 'public'],
  ] as const)(
    'query %s, cookie %s, recent %s, public with items %s → %s',
    (query, cookie, recent, publicRooms, tab) => {
      expect(chooseRoomTab(query, cookie, recent, publicRooms)).toBe(tab);
    },
  );
});

describe('preferences', () => {
  it('round-trips the theme through the cookie and mirrors it in local storage', () => {
    writePreferences('light');
    expect(readPreferencesTheme()).toBe('light');
    expect(JSON.parse(localStorage.getItem('preferences')!)).toEqual({ theme: 'light', version: 1 });
    expect(encodePreferences('dark')).not.toMatch(/[=+/]/);
  });

  it.each([
    ['a quoted value', `"${encodePreferences('dark')}"`, 'dark'],
    ['version 2', btoa(JSON.stringify({ theme: 'dark', version: 2 })), null],
    ['an unknown theme', btoa(JSON.stringify({ theme: 'blue', version: 1 })), null],
    ['garbage', '%%%', null],
  ])('decodes %s', (_label, value, theme) => {
    expect(decodePreferences(value)).toBe(theme);
  });
});
