import * as v from 'valibot';
import { OBJECT, RoomMode, RoomType, Source, isRecord, number, obj, text, wholeAtLeast } from './recordFields';
import { PlaylistItem } from './playlistRecords';

// The room's records: the room and its settings, lists of rooms, sessions, members, chat and
// playlist generations.

export const RoomName = v.pipe(
  v.string('Enter a room name.'),
  v.trim(),
  v.minLength(1, 'Enter a room name.'),
  v.maxLength(100, 'Room names can be at most 100 characters.'),
);

const roomSettingsEntries = {
  skipAllowed: v.boolean(),
  democraticSkip: v.boolean(),
  skipVoteThreshold: number(),
  maxContinuousAdds: number(),
  removeOnPlay: v.boolean(),
  allowDuplicates: v.boolean(),
  enabledSources: v.array(Source),
  onlyAdminAddPlaylistItems: v.optional(v.boolean()),
  public: v.boolean(),
  playlistImport: v.boolean(),
};

export const RoomSettings = obj(roomSettingsEntries);
export type RoomSettings = v.InferOutput<typeof RoomSettings>;

export const RoomSettingsPatch = v.pipe(
  v.custom<Record<string, unknown>>(isRecord, OBJECT),
  v.partial(v.object(roomSettingsEntries, OBJECT)),
);
export type RoomSettingsPatch = v.InferOutput<typeof RoomSettingsPatch>;

/** What the pages propose for a new room. */
export const NEW_ROOM_SETTINGS: RoomSettings = {
  skipAllowed: true,
  democraticSkip: true,
  skipVoteThreshold: 0.5,
  maxContinuousAdds: 3,
  removeOnPlay: false,
  allowDuplicates: false,
  enabledSources: ['youtube', 'soundcloud'],
  onlyAdminAddPlaylistItems: false,
  public: false,
  playlistImport: true,
};

export const Room = obj({
  flagged: v.optional(v.boolean()),
  id: text(),
  name: text(),
  // Older rooms come with an empty mode; they are server rooms.
  mode: v.nullish(
    v.pipe(
      v.union([v.literal(''), RoomMode]),
      v.transform((mode): RoomMode => mode || 'server'),
    ),
    'server',
  ),
  roomType: v.optional(RoomType, 'MUSIC'),
  hostId: v.optional(v.nullable(text())),
  createdAt: text(),
  hasPassword: v.boolean(),
  settings: RoomSettings,
  userCount: v.optional(number()),
  userId: v.optional(text()),
  isAdmin: v.optional(v.boolean()),
  activeSources: v.optional(v.array(Source)),
  isGenerating: v.optional(v.boolean(), false),
  generationCount: v.optional(wholeAtLeast(0), 0),
  roomGenerationMaxDailyCount: wholeAtLeast(1),
  roomGenerationMaxExistingPlaylistItems: wholeAtLeast(0),
  generationError: v.optional(text()),
});
export type Room = v.InferOutput<typeof Room>;

export const RoomCreateRequest = obj({
  name: RoomName,
  roomType: v.optional(RoomType),
  mode: v.optional(RoomMode),
  password: v.optional(text()),
  reservationToken: v.optional(text()),
  settings: v.optional(RoomSettingsPatch),
});
export type RoomCreateRequest = v.InferInput<typeof RoomCreateRequest>;

export const RoomUpdateRequest = obj({
  name: v.optional(RoomName),
  mode: v.optional(RoomMode),
  settings: v.optional(RoomSettingsPatch),
});
export type RoomUpdateRequest = v.InferInput<typeof RoomUpdateRequest>;

export const RoomListEntry = obj({
  id: text(),
  name: text(),
  roomType: v.optional(RoomType, 'MUSIC'),
  listenerCount: wholeAtLeast(0),
  playlistItemCount: wholeAtLeast(0),
  isPlaying: v.optional(v.boolean()),
  currentPlaylistItem: v.optional(v.nullable(PlaylistItem)),
});
export type RoomListEntry = v.InferOutput<typeof RoomListEntry>;

export const RoomList = obj({
  rooms: v.array(RoomListEntry),
  from: wholeAtLeast(0),
  to: wholeAtLeast(0),
  total: wholeAtLeast(0),
  count: wholeAtLeast(0),
});
export type RoomList = v.InferOutput<typeof RoomList>;

export const RoomSession = obj({
  userId: text(),
  sessionId: text(),
  nickname: v.optional(v.nullable(text())),
  isAdmin: v.boolean(),
  room: Room,
});
export type RoomSession = v.InferOutput<typeof RoomSession>;

export const RoomReservation = obj({ name: text(), token: text(), expiresAt: text() });
export type RoomReservation = v.InferOutput<typeof RoomReservation>;

export const ChatMessage = obj({
  id: text(),
  userId: text(),
  name: text(),
  isAdmin: v.boolean(),
  isModerator: v.optional(v.boolean()),
  isHost: v.optional(v.boolean()),
  activity: v.optional(v.boolean()),
  kind: v.picklist(['chat', 'added', 'voted', 'deleted', 'renamed', 'skipped', 'skipvoted', 'settings']),
  text: text(),
  createdAt: number(),
});
export type ChatMessage = v.InferOutput<typeof ChatMessage>;

export const RoomMember = obj({
  userId: text(),
  name: text(),
  isAdmin: v.boolean(),
  isModerator: v.boolean(),
  isHost: v.boolean(),
});
export type RoomMember = v.InferOutput<typeof RoomMember>;

const restrictionEntries = {
  action: v.picklist(['ban', 'timeout', 'unban']),
  userId: text(),
};
export const Restriction = obj(restrictionEntries);
export type Restriction = v.InferOutput<typeof Restriction>;

export const RestrictionEntry = obj({
  ...restrictionEntries,
  name: text(),
  expiresAt: number(),
  redactedAt: number(),
  bannedAt: number(),
});
export type RestrictionEntry = v.InferOutput<typeof RestrictionEntry>;

export const RoomMembers = obj({
  members: v.array(RoomMember),
  restrictions: v.optional(v.array(RestrictionEntry)),
  castReceivers: number(),
});
export type RoomMembers = v.InferOutput<typeof RoomMembers>;

const GenerationState = v.picklist(['generating', 'completed', 'failed']);
export const GenerationId = v.pipe(text(), v.regex(/^[1-9][0-9]*$/));

export const Generation = obj({
  id: GenerationId,
  roomId: v.optional(text()),
  status: GenerationState,
  error: v.optional(text()),
});
export type Generation = v.InferOutput<typeof Generation>;

export const GenerationStatus = obj({ status: GenerationState, error: v.optional(text()) });
export type GenerationStatus = v.InferOutput<typeof GenerationStatus>;

const INT32_MAX = 2147483647;
export const PublicRoomsQuery = obj({
  q: v.optional(v.pipe(text(), v.maxLength(100))),
  roomType: v.optional(RoomType),
  live: v.optional(v.boolean()),
  from: v.optional(v.pipe(wholeAtLeast(0), v.maxValue(INT32_MAX))),
  to: v.optional(v.pipe(wholeAtLeast(0), v.maxValue(INT32_MAX))),
});
export type PublicRoomsQuery = v.InferInput<typeof PublicRoomsQuery>;

/** A chat or generation prompt: trimmed, at most 300 characters. */
export const Prompt = v.pipe(text(), v.trim(), v.maxLength(300));
