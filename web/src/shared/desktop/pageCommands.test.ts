import { describe, expect, it } from 'vitest';
import type { LibraryRoom } from '../storage/stores';
import { parsePageCommand, resumeTarget } from './pageCommands';

describe('parsePageCommand', () => {
  it.each([
    ['volume:250', { kind: 'volume', level: 100 }],
    ['volume:-3', { kind: 'volume', level: 0 }],
    ['volume:42.6', { kind: 'volume', level: 43 }],
    ['volume:0', { kind: 'volume', level: 0 }],
    ['volume:abc', null],
    ['volume:', null],
    ['volume:  ', null],
    ['volume:Infinity', null],
    ['volume:NaN', null],
    ['room:r2', { kind: 'room', path: '/r2' }],
    ['room:a b/c', { kind: 'room', path: '/a%20b%2Fc' }],
    ['room:', null],
    ['play-pause', { kind: 'player', command: 'play-pause' }],
    ['mute', { kind: 'player', command: 'mute' }],
    ['resume', { kind: 'shell', command: 'resume' }],
    ['floating-closed', { kind: 'shell', command: 'floating-closed' }],
    ['inspector-chat', { kind: 'room-view', command: 'inspector-chat' }],
    ['copy-link', { kind: 'room-view', command: 'copy-link' }],
    ['Play-Pause', null],
    ['unknown', null],
    ['', null],
  ])('%j', (text, expected) => {
    expect(parsePageCommand(text)).toEqual(expected);
  });

  it('ignores details that are not texts', () => {
    expect(parsePageCommand(undefined)).toBeNull();
    expect(parsePageCommand({ command: 'next' })).toBeNull();
  });
});

describe('resumeTarget', () => {
  const room = (id: string, visitedAt: number): LibraryRoom => ({
    id,
    name: id,
    roomType: 'MUSIC',
    visitedAt,
    favourite: false,
    admin: false,
  });

  it.each([
    { name: 'empty library', open: null, rooms: [], expected: { path: '/library?tab=discover', room: false } },
    { name: 'open room wins', open: 'here', rooms: [room('old', 5)], expected: { path: '/here', room: true } },
    {
      name: 'latest visit',
      open: null,
      rooms: [room('a', 1), room('b', 9), room('c', 3)],
      expected: { path: '/b', room: true },
    },
    { name: 'first on ties', open: null, rooms: [room('a', 4), room('b', 4)], expected: { path: '/a', room: true } },
    { name: 'id is encoded', open: 'a b', rooms: [], expected: { path: '/a%20b', room: true } },
  ])('$name', ({ open, rooms, expected }) => {
    expect(resumeTarget(open, rooms)).toEqual(expected);
  });
});
