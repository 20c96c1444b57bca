import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { ReactionEmoji } from './endpoints';
import {
  AgentKey,
  EmptyAnswer,
  Generation,
  PlaybackChange,
  PublicRoomsQuery,
  RemoteEvent,
  RemoteStatus,
  Room,
  RoomCreateRequest,
  RoomListEntry,
  SkipRequest,
} from './records';

const settings = {
  skipAllowed: true,
  democraticSkip: true,
  skipVoteThreshold: 0.5,
  maxContinuousAdds: 3,
  removeOnPlay: false,
  allowDuplicates: false,
  enabledSources: ['youtube', 'soundcloud'],
  public: false,
  playlistImport: true,
};
const room = {
  id: 'r1',
  name: 'Room',
  createdAt: 'now',
  hasPassword: false,
  settings,
  roomGenerationMaxDailyCount: 1,
  roomGenerationMaxExistingPlaylistItems: 0,
};

describe('records read from answers', () => {
  it.each<[string, v.GenericSchema, unknown, Record<string, unknown>]>([
    [
      'a Room without mode, type or count',
      Room,
      room,
      { mode: 'server', roomType: 'MUSIC', generationCount: 0, isGenerating: false },
    ],
    ['a Room with an empty mode', Room, { ...room, mode: '' }, { mode: 'server' }],
    ['a Room with a null mode', Room, { ...room, mode: null }, { mode: 'server' }],
    ['a host Room', Room, { ...room, mode: 'host' }, { mode: 'host' }],
    [
      'a RemoteStatus with only enabled and online',
      RemoteStatus,
      { enabled: true, online: false },
      {
        enabled: true,
        online: false,
        id: '',
        currentRoomId: '',
        currentPlaylistItemId: '',
        playbackPositionMs: 0,
        playbackIsPlaying: false,
        playbackObservedAt: '',
        partyMode: false,
        paired: false,
      },
    ],
    [
      'a RemoteEvent',
      RemoteEvent,
      { type: 'remote_state_update', origin: 'machine' },
      { online: true, paired: false, roomId: '' },
    ],
    [
      'a RoomListEntry without type',
      RoomListEntry,
      { id: 'a', name: 'b', listenerCount: 0, playlistItemCount: 2 },
      { roomType: 'MUSIC' },
    ],
    ['an empty answer from null', EmptyAnswer, null, {}],
    ['an empty answer from an object', EmptyAnswer, { anything: 1 }, {}],
  ])('fills the defaults of %s', (_label, schema, input, expected) => {
    const result = v.safeParse(schema, input);
    expect(result.success).toBe(true);
    expect(result.output).toMatchObject(expected);
  });

  it('drops undeclared fields, nested ones too', () => {
    const output = v.parse(Room, { ...room, secretField: 1, settings: { ...settings, extra: true } });
    expect(output).not.toHaveProperty('secretField');
    expect(output.settings).not.toHaveProperty('extra');
  });

  it.each<[string, v.GenericSchema, unknown]>([
    ['a Room without roomGenerationMaxDailyCount', Room, { ...room, roomGenerationMaxDailyCount: undefined }],
    ['a Room with roomGenerationMaxDailyCount 0', Room, { ...room, roomGenerationMaxDailyCount: 0 }],
    ['a Room with an unknown mode', Room, { ...room, mode: 'peer' }],
    ['a RemoteStatus without online', RemoteStatus, { enabled: true }],
    ['an AgentKey with an empty key', AgentKey, { key: '', expiresAt: 'x' }],
    ['a Generation id with a leading zero', Generation, { id: '012', status: 'completed' }],
    [
      'a RoomListEntry with a fractional count',
      RoomListEntry,
      { id: 'a', name: 'b', listenerCount: 1.5, playlistItemCount: 0 },
    ],
    ['an empty answer from a list', EmptyAnswer, []],
    ['a list for a Room', Room, [room]],
    ['a list for a RemoteStatus', RemoteStatus, [true, true]],
  ])('refuses %s', (_label, schema, input) => {
    expect(v.safeParse(schema, input).success).toBe(false);
  });
});

describe('requests as sent', () => {
  it.each<[string, v.GenericSchema, unknown, unknown]>([
    [
      'a seek position rounded',
      PlaybackChange,
      { action: 'seek', positionMs: 1234.6 },
      { action: 'seek', positionMs: 1235 },
    ],
    ['a room name trimmed', RoomCreateRequest, { name: '  Jazz ', junk: 1 }, { name: 'Jazz' }],
    [
      'a skip with both fields',
      SkipRequest,
      { playlistItemId: 'i', errorCode: 'e' },
      { playlistItemId: 'i', errorCode: 'e' },
    ],
    ['a skip with none', SkipRequest, {}, {}],
    ['a public-rooms query at the limit', PublicRoomsQuery, { from: 0, to: 2147483647 }, { from: 0, to: 2147483647 }],
  ])('sends %s', (_label, schema, input, expected) => {
    expect(v.parse(schema, input)).toEqual(expected);
  });

  it.each<[string, v.GenericSchema, unknown, string | undefined]>([
    ['an empty room name', RoomCreateRequest, { name: '   ' }, 'Enter a room name.'],
    [
      'a room name of 101 characters',
      RoomCreateRequest,
      { name: 'x'.repeat(101) },
      'Room names can be at most 100 characters.',
    ],
    ['a list as an object', RoomCreateRequest, [], 'Expected an object.'],
    ['a skip with one field', SkipRequest, { playlistItemId: 'i' }, undefined],
    ['an error code of 129 characters', SkipRequest, { playlistItemId: 'i', errorCode: 'e'.repeat(129) }, undefined],
    ['a query past the 32-bit limit', PublicRoomsQuery, { to: 2147483648 }, undefined],
    ['two emoji', ReactionEmoji, '🎉🎉', 'Enter one emoji.'],
    ['a letter', ReactionEmoji, 'a', 'Enter one emoji.'],
  ])('refuses %s', (_label, schema, input, message) => {
    const result = v.safeParse(schema, input);
    expect(result.success).toBe(false);
    if (message) expect(result.issues?.[0]?.message).toBe(message);
  });

  it.each(['🎉', '👍🏽', '🇫🇷'])('takes the single emoji %s', (emoji) => {
    expect(v.safeParse(ReactionEmoji, emoji).success).toBe(true);
  });
});
