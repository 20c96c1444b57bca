import { describe, expect, it } from 'vitest';
import { NEW_ROOM_SETTINGS, type Source } from '../../shared/api/records';
import { ROOM_TEXTS, roomControlStates, serverFooter, toggledSources, type RoomControlInput } from './roomRules';

const both: Source[] = ['youtube', 'soundcloud'];

function input(
  change: {
    room?: Partial<RoomControlInput['room']>;
    settings?: Partial<RoomControlInput['room']['settings']>;
  } & Partial<Omit<RoomControlInput, 'room'>> = {},
): RoomControlInput {
  const { room, settings, ...rest } = change;
  return {
    room: {
      mode: 'server',
      roomType: 'MUSIC',
      hasPassword: true,
      flagged: false,
      settings: { ...NEW_ROOM_SETTINGS, ...settings },
      ...room,
    },
    isAdmin: true,
    typingPassword: false,
    providers: both,
    ...rest,
  };
}

describe('room tab rules', () => {
  it.each([
    [
      'an admin of a locked room',
      input(),
      { locked: false, publicDisabled: false, publicDescription: ROOM_TEXTS.publicListed },
    ],
    [
      'a flagged room, even for its admin',
      input({ room: { flagged: true } }),
      { publicDisabled: true, publicDescription: ROOM_TEXTS.flagged },
    ],
    [
      'a room without password',
      input({ room: { hasPassword: false }, isAdmin: false }),
      { locked: false, publicDisabled: true, publicDescription: ROOM_TEXTS.publicNeedsPassword },
    ],
    [
      'a locked room for a guest',
      input({ isAdmin: false }),
      {
        locked: true,
        publicDisabled: true,
        publicDescription: ROOM_TEXTS.publicNeedsAdmin,
        onlyAdminAddDisabled: true,
        voteToSkipDisabled: true,
      },
    ],
  ])('%s', (_label, given, expected) => {
    expect(roomControlStates(given)).toMatchObject(expected);
  });

  it.each([
    ['host mode', input({ room: { mode: 'host' } }), true],
    ['server mode', input(), false],
  ])('"Vote to skip" in %s disabled: %s', (_label, given, disabled) => {
    expect(roomControlStates(given).voteToSkipDisabled).toBe(disabled);
  });

  it.each([
    ['no password, none typed', { hasPassword: false }, false, true, false],
    ['no password, none typed, flag on: switched off', { hasPassword: false }, false, true, true],
    ['no password, one being typed', { hasPassword: false }, true, false, false],
    ['a password', { hasPassword: true }, false, false, false],
  ])('"Only admins can add" with %s', (_label, room, typingPassword, disabled, mustClear) => {
    const given = input({ room, typingPassword, settings: { onlyAdminAddPlaylistItems: mustClear } });
    expect(roomControlStates(given)).toMatchObject({
      onlyAdminAddDisabled: disabled,
      onlyAdminAddMustClear: mustClear,
    });
  });

  it.each([
    ['two enabled', both, both, null],
    ['one of two enabled', ['soundcloud'], both, 'soundcloud'],
    ['one offered, one enabled', both, ['youtube'], 'youtube'],
  ] as const)('the last enabled source with %s', (_label, enabled, providers, last) => {
    expect(roomControlStates(input({ settings: { enabledSources: [...enabled] }, providers })).lastSource).toBe(last);
  });

  it('switches sources in the offered order and keeps those not offered now', () => {
    expect(toggledSources(['soundcloud'], both, 'youtube', true)).toEqual(['youtube', 'soundcloud']);
    expect(toggledSources(['youtube', 'soundcloud'], ['youtube'], 'youtube', false)).toEqual(['soundcloud']);
  });

  it('words the server footer by the room type', () => {
    expect(serverFooter({ roomType: 'MUSIC' })).toBe(
      'Server mode: Quib keeps songs playing for everyone, around the clock.',
    );
    expect(serverFooter({ roomType: 'WATCH' })).toBe(
      'Server mode: Quib keeps videos playing for everyone, around the clock.',
    );
  });
});
