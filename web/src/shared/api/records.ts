import * as v from 'valibot';

// Each record is a schema and, under the same name, the type it yields. Object schemas keep only
// their declared fields: what the service adds later is dropped rather than trusted.

const text = () => v.string();
const number = () => v.pipe(v.number(), v.finite());
const whole = () => v.pipe(v.number(), v.safeInteger());
const wholeAtLeast = (min: number) => v.pipe(v.number(), v.safeInteger(), v.minValue(min));
const rounded = () => v.pipe(v.number(), v.finite(), v.transform(Math.round));
const OBJECT = 'Expected an object.';

const isRecord = (input: unknown): input is Record<string, unknown> =>
  typeof input === 'object' && input !== null && !Array.isArray(input);

/**
 * An object schema that also refuses lists (valibot's own takes any non-null object). It keeps only
 * the declared fields.
 */
export function obj<const E extends v.ObjectEntries>(entries: E) {
  return v.pipe(v.custom<Record<string, unknown>>(isRecord, OBJECT), v.object(entries, OBJECT));
}

export const Source = v.picklist(['youtube', 'soundcloud']);
export type Source = v.InferOutput<typeof Source>;
export const RoomType = v.picklist(['MUSIC', 'WATCH']);
export type RoomType = v.InferOutput<typeof RoomType>;
export const RoomMode = v.picklist(['server', 'host']);
export type RoomMode = v.InferOutput<typeof RoomMode>;

export const RoomName = v.pipe(
  v.string('Enter a room name.'),
  v.trim(),
  v.minLength(1, 'Enter a room name.'),
  v.maxLength(100, 'Room names can be at most 100 characters.'),
);

const PlaybackRestriction = v.picklist(['age', 'region', 'embedding']);

export const ApiError = obj({
  namespace: text(),
  error: text(),
  message: text(),
  propagate: v.optional(v.boolean()),
});
export type ApiError = v.InferOutput<typeof ApiError>;

/** An answer without content: absent, null or any object, read as an empty object. */
export const EmptyAnswer = v.pipe(
  v.union([v.undefined(), v.null(), v.pipe(v.custom<Record<string, unknown>>(isRecord, OBJECT), v.looseObject({}))]),
  v.transform((): Record<string, never> => ({})),
);

export const PlaylistItem = obj({
  id: text(),
  sourceType: Source,
  sourceId: text(),
  providerUrl: v.optional(text()),
  title: text(),
  publisher: v.optional(text()),
  thumbnailUrl: text(),
  duration: number(),
  addedBy: v.optional(text()),
  addedAt: text(),
  voteCount: v.optional(number()),
  playbackRestriction: v.optional(PlaybackRestriction),
});
export type PlaylistItem = v.InferOutput<typeof PlaylistItem>;

export const NewPlaylistItem = obj({
  sourceType: Source,
  sourceId: text(),
  providerUrl: v.optional(text()),
  title: text(),
  publisher: v.optional(text()),
  thumbnailUrl: text(),
  duration: number(),
});
export type NewPlaylistItem = v.InferOutput<typeof NewPlaylistItem>;

export const PlaylistItemsPage = obj({
  data: v.array(PlaylistItem),
  from: whole(),
  to: whole(),
  reqFrom: whole(),
  reqTo: whole(),
  count: wholeAtLeast(0),
  total: wholeAtLeast(0),
});
export type PlaylistItemsPage = v.InferOutput<typeof PlaylistItemsPage>;

export const AddItemResult = obj({
  playlistItem: PlaylistItem,
  outcome: v.picklist(['added', 'duplicate_voted', 'duplicate_already_voted']),
});
export type AddItemResult = v.InferOutput<typeof AddItemResult>;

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

export const PlaybackState = obj({
  currentPlaylistItem: v.nullable(PlaylistItem),
  isPlaying: v.boolean(),
  positionMs: number(),
  updatedAt: text(),
  serverTimeMs: number(),
});
export type PlaybackState = v.InferOutput<typeof PlaybackState>;

export const PlaybackChange = obj({
  action: v.picklist(['play', 'pause', 'seek', 'skip', 'vote']),
  positionMs: v.optional(rounded()),
});
export type PlaybackChange = v.InferInput<typeof PlaybackChange>;

export const SkipRequest = v.pipe(
  obj({
    playlistItemId: v.optional(text()),
    errorCode: v.optional(v.pipe(text(), v.minLength(1), v.maxLength(128))),
  }),
  // The service reads a failure report only as a pair: the item and why it failed.
  v.check(
    (request) => (request.playlistItemId === undefined) === (request.errorCode === undefined),
    'A skip names both the item and the error, or neither.',
  ),
);
export type SkipRequest = v.InferInput<typeof SkipRequest>;

export const SkipResult = obj({
  action: v.literal('skip'),
  skipped: v.boolean(),
  voted: v.boolean(),
  alreadyVoted: v.boolean(),
  currentVotes: number(),
  requiredVotes: number(),
  nextPlaylistItem: v.nullable(PlaylistItem),
  playback: PlaybackState,
});
export type SkipResult = v.InferOutput<typeof SkipResult>;

export const SkipVote = obj({
  userId: text(),
  playlistItemId: text(),
  currentVotes: number(),
  requiredVotes: number(),
});
export type SkipVote = v.InferOutput<typeof SkipVote>;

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

export const ProviderItem = obj({
  id: text(),
  source: Source,
  providerUrl: v.optional(text()),
  title: text(),
  publisher: v.optional(text()),
  thumbnailUrl: text(),
  duration: v.optional(text()),
  durationSeconds: v.optional(number()),
  viewCount: v.optional(number()),
  likeCount: v.optional(number()),
  playbackRestriction: v.optional(PlaybackRestriction),
});
export type ProviderItem = v.InferOutput<typeof ProviderItem>;

export const ProviderPlaylist = obj({
  id: text(),
  source: Source,
  title: v.optional(text()),
  items: v.array(ProviderItem),
  truncated: v.boolean(),
  skippedEmbeddingCount: v.optional(wholeAtLeast(0)),
  skippedMadeForKidsCount: v.optional(wholeAtLeast(0)),
  skippedRoomTypeCount: v.optional(wholeAtLeast(0)),
});
export type ProviderPlaylist = v.InferOutput<typeof ProviderPlaylist>;

const remoteStateEntries = {
  currentRoomId: v.optional(text(), ''),
  currentPlaylistItemId: v.optional(text(), ''),
  playbackPositionMs: v.optional(number(), 0),
  playbackIsPlaying: v.optional(v.boolean(), false),
  playbackObservedAt: v.optional(text(), ''),
  partyMode: v.optional(v.boolean(), false),
};

const remoteStatusEntries = {
  enabled: v.boolean(),
  id: v.optional(text(), ''),
  ...remoteStateEntries,
  online: v.boolean(),
  paired: v.optional(v.boolean(), false),
};

export const RemoteStatus = obj(remoteStatusEntries);
export type RemoteStatus = v.InferOutput<typeof RemoteStatus>;

export const DEFAULT_REMOTE_STATUS: RemoteStatus = {
  enabled: false,
  id: '',
  currentRoomId: '',
  currentPlaylistItemId: '',
  playbackPositionMs: 0,
  playbackIsPlaying: false,
  playbackObservedAt: '',
  partyMode: false,
  online: false,
  paired: false,
};

export const RemoteSession = obj({ ...remoteStatusEntries, controllerToken: text() });
export type RemoteSession = v.InferOutput<typeof RemoteSession>;

export const RemoteRegistration = obj({
  id: text(),
  ...remoteStateEntries,
  pairingExpiresAt: text(),
  lastSeenAt: text(),
  pairingToken: text(),
  pairingCode: text(),
});
export type RemoteRegistration = v.InferOutput<typeof RemoteRegistration>;

export const RemoteUpdate = obj({
  partyMode: v.optional(v.boolean()),
  roomId: v.optional(text()),
  currentPlaylistItemId: v.optional(text()),
  playbackPositionMs: v.optional(rounded()),
  playbackIsPlaying: v.optional(v.boolean()),
});
export type RemoteUpdate = v.InferInput<typeof RemoteUpdate>;

export const RemoteEvent = obj({
  type: v.picklist(['remote_room_update', 'remote_state_update', 'remote_presentation_update']),
  roomId: v.optional(text(), ''),
  origin: v.picklist(['machine', 'controller']),
  online: v.optional(v.boolean(), true),
  paired: v.optional(v.boolean(), false),
  currentPlaylistItemId: v.optional(text(), ''),
  playbackObservedAt: v.optional(text(), ''),
  playbackPositionMs: v.optional(number(), 0),
  playbackIsPlaying: v.optional(v.boolean(), false),
  partyMode: v.optional(v.boolean(), false),
});
export type RemoteEvent = v.InferOutput<typeof RemoteEvent>;

export const CastingToken = obj({ token: text(), expiresAt: text(), roomId: text() });
export type CastingToken = v.InferOutput<typeof CastingToken>;

export const ProviderToken = obj({ accessToken: text(), expiresAt: text() });
export type ProviderToken = v.InferOutput<typeof ProviderToken>;

export const ReleaseReactions = obj({
  selected: v.nullable(text()),
  counts: v.record(v.string(), number()),
});
export type ReleaseReactions = v.InferOutput<typeof ReleaseReactions>;

export const AgentKey = obj({ key: v.pipe(text(), v.minLength(1)), expiresAt: text() });
export type AgentKey = v.InferOutput<typeof AgentKey>;

export const ServiceStats = obj({
  totalListeners: wholeAtLeast(0),
  totalPlaylistItems: wholeAtLeast(0),
  totalRooms: wholeAtLeast(0),
});
export type ServiceStats = v.InferOutput<typeof ServiceStats>;

export const StreamQuery = v.optional(
  obj({
    castReceiver: v.optional(text()),
    casterId: v.optional(text()),
    lastEventId: v.optional(text()),
  }),
);
export type StreamQuery = v.InferInput<typeof StreamQuery>;

export const ItemsQuery = obj({
  from: v.optional(wholeAtLeast(1)),
  to: v.optional(wholeAtLeast(1)),
  sourceType: v.optional(Source),
  excludeCurrent: v.optional(v.boolean()),
});
export type ItemsQuery = v.InferInput<typeof ItemsQuery>;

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
