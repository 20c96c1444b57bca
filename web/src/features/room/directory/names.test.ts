import { describe, expect, it } from 'vitest';
import { checkRoomName, roomNameSlug } from './names';

describe('roomNameSlug', () => {
  it.each([
    ['Late Night Jazz & Blues', 'late-night-jazz-blues'],
    ['Café', 'u43-u61-u66-ue9'],
    ['  --Hello   World--  ', 'hello-world'],
    ['a - - b', 'a-b'],
    ['UPPER_case.1', 'uppercase1'],
    ['!!!', ''],
    ['😀', 'u1f600'],
  ])('%j → %j', (name, slug) => expect(roomNameSlug(name)).toBe(slug));
});

describe('checkRoomName', () => {
  it.each([
    ['  Jazz  ', { name: 'Jazz' }],
    ['   ', { error: 'Enter a room name.' }],
    ['x'.repeat(101), { error: 'Room names can be at most 100 characters.' }],
  ])('%j', (name, answer) => expect(checkRoomName(name)).toEqual(answer));
});
