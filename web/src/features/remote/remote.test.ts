import { describe, expect, it } from 'vitest';
import { DEFAULT_REMOTE_STATUS, type RemoteEvent } from '../../shared/api/records';
import { mergeRemoteState } from './RemoteControlProvider';
import { expiryLine, pairingAddress, switchDescription } from './RemotePairing';
import { appliesControllerRoom, speaksForDevice } from './speaking';

describe('remote texts', () => {
  it.each([
    [{ enabled: false, paired: false }, 'Off. No other device can control Quib.'],
    [{ enabled: true, paired: false }, 'On. Waiting for a device to pair.'],
    [{ enabled: true, paired: true }, 'On. A paired remote controls this device.'],
  ])('%j', (state, text) => expect(switchDescription(state)).toBe(text));

  it.each([
    ['soon', 'Single use. Expires shortly.'],
    ['', 'Single use. Expires shortly.'],
  ])('an expiry of %j', (at, text) => expect(expiryLine(at)).toBe(text));

  it('gives a readable expiry as local hours and minutes', () => {
    expect(expiryLine('2026-12-22T14:05:00', 'en-GB')).toBe('Single use. Expires at 14:05.');
  });

  it('encodes the remote id and token in the join address', () => {
    expect(pairingAddress({ id: 'r 1', pairingToken: 'a&b=c' })).toMatch(
      /\/remotes\/join\?remoteId=r%201&pair=a%26b%3Dc$/,
    );
  });
});

describe('mergeRemoteState', () => {
  it('takes the state fields of an event and keeps the record', () => {
    const event: RemoteEvent = {
      type: 'remote_state_update',
      roomId: 'room',
      origin: 'controller',
      online: true,
      paired: true,
      currentPlaylistItemId: 'i1',
      playbackObservedAt: 't',
      playbackPositionMs: 5,
      playbackIsPlaying: true,
      partyMode: true,
    };
    expect(mergeRemoteState({ ...DEFAULT_REMOTE_STATUS, enabled: true, id: 'r' }, event)).toEqual({
      ...DEFAULT_REMOTE_STATUS,
      enabled: true,
      id: 'r',
      currentRoomId: 'room',
      currentPlaylistItemId: 'i1',
      online: true,
      paired: true,
      playbackIsPlaying: true,
      playbackObservedAt: 't',
      partyMode: true,
      playbackPositionMs: 5,
    });
  });
});

describe('which page speaks for the device', () => {
  // [case, floating window, room the main window handed to it, machine room, reports, applies a room change]
  it.each([
    ['the main window in a room', false, null, 'jazz', true, true],
    ['the main window with nothing open and nothing floating', false, null, '', true, true],
    ['the main window whose room plays in the floating window', false, 'jazz', '', false, true],
    ['the main window showing the room that floats', false, 'jazz', 'jazz', false, true],
    ['the main window in another room while one floats', false, 'jazz', 'rock', true, true],
    ['the floating window playing a room', true, null, 'jazz', true, false],
    ['the floating window before its room opened', true, null, '', false, false],
  ] as const)('%s', (_, floatingWindow, floatingRoomId, machineRoomId, reports, applies) => {
    const page = { floatingWindow, floatingRoomId, machineRoomId };
    expect(speaksForDevice(page)).toBe(reports);
    expect(appliesControllerRoom(page)).toBe(applies);
  });
});
