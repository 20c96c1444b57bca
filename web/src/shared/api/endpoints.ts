import * as v from 'valibot';
import type { CallOptions, EndpointTable } from './client';
import {
  AddItemResult,
  AgentKey,
  CastingToken,
  ChatMessage,
  EmptyAnswer,
  Generation,
  GenerationStatus,
  ItemsQuery,
  NewPlaylistItem,
  PlaybackChange,
  PlaybackState,
  PlaylistItem,
  PlaylistItemsPage,
  Prompt,
  ProviderItem,
  ProviderPlaylist,
  ProviderToken,
  PublicRoomsQuery,
  ReleaseReactions,
  RemoteEvent,
  RemoteRegistration,
  RemoteSession,
  RemoteStatus,
  RemoteUpdate,
  Restriction,
  Room,
  RoomCreateRequest,
  RoomList,
  RoomMembers,
  RoomName,
  RoomReservation,
  RoomSession,
  RoomType,
  RoomUpdateRequest,
  obj,
  ServiceStats,
  SkipRequest,
  SkipResult,
  SkipVote,
  Source,
  StreamQuery,
} from './records';

const GenerationRequest = obj({ prompt: Prompt, roomType: v.optional(RoomType) });
const Connected = obj({ time: v.pipe(v.number(), v.finite()) });
const EventCursor = obj({ id: v.string() });
const ActiveKey = obj({ active: v.boolean() });
const Name = obj({ name: v.string() });
const ProviderUrlQuery = obj({ url: v.pipe(v.string(), v.url('Invalid URL')) });
const RoomTypeQuery = obj({ roomType: v.optional(RoomType) });

export const ReactionEmoji = v.pipe(
  v.string('Enter one emoji.'),
  v.emoji('Enter one emoji.'),
  v.graphemes(1, 'Enter one emoji.'),
);

export const SessionName = v.pipe(
  v.string('Enter a name.'),
  v.trim(),
  v.minLength(1, 'Enter a name.'),
  v.maxLength(30, 'Names can be at most 30 characters.'),
);

export const ChatText = v.pipe(
  v.string('Enter a message.'),
  v.trim(),
  v.minLength(1, 'Enter a message.'),
  v.maxLength(500, 'Messages can be at most 500 characters.'),
);

export const v1Endpoints = {
  '/changelogs/{platform}/{version}/reactions': {
    get: { response: ReleaseReactions },
    put: { request: obj({ emoji: ReactionEmoji }), response: ReleaseReactions },
  },
  '/generations': { post: { request: GenerationRequest, response: Generation } },
  '/generations/{id}': { get: { response: Generation } },
  '/mcp/keys': {
    get: { response: ActiveKey },
    post: { request: v.optional(v.nullable(obj({}))), response: AgentKey },
    delete: { response: ActiveKey },
  },
  '/sessions': {
    get: { response: Name },
    patch: { request: obj({ name: SessionName }), response: Name },
  },
  '/rooms/suggestions': { get: { response: RoomReservation } },
  '/rooms/reservations': {
    post: { request: obj({ name: v.optional(RoomName) }), response: RoomReservation },
  },
  '/rooms/{id}/generations': { post: { request: obj({ prompt: Prompt }), response: GenerationStatus } },
  '/rooms/{id}/restrictions': { post: { request: Restriction, response: Restriction } },
  '/rooms/{id}/messages': {
    post: { request: obj({ text: ChatText }), response: ChatMessage },
    sse: {
      $search: StreamQuery,
      events: {
        connected: Connected,
        message: ChatMessage,
        settings_activity: ChatMessage,
        event_cursor: EventCursor,
      },
    },
  },
  '/tokens/{provider}': { get: { response: ProviderToken } },
  '/authorizations/youtube': { get: { response: v.string() } },
  '/authorizations/soundcloud': { get: { response: v.string() } },
  '/providers': { get: { response: v.array(Source) } },
  '/tokens/casting': { post: { request: obj({ roomId: v.string() }), response: CastingToken } },
  '/remotes/{id}': { delete: { response: EmptyAnswer } },
} satisfies EndpointTable;

export const v2Endpoints = {
  '/room-resolutions': {
    get: {
      $search: obj({ name: v.pipe(v.string(), v.trim(), v.minLength(1), v.maxLength(799)) }),
      response: Room,
    },
  },
  '/rooms': { post: { request: RoomCreateRequest, response: Room } },
  '/rooms/{id}': { get: { response: Room } },
  '/rooms/{id}/settings': { patch: { request: RoomUpdateRequest, response: Room } },
  '/rooms/{id}/sessions': {
    post: {
      request: obj({ nickname: v.optional(v.string()), password: v.optional(v.string()) }),
      response: RoomSession,
    },
    delete: { response: RoomSession },
  },
  '/rooms/{id}/states': {
    get: { response: PlaybackState },
    put: { request: PlaybackChange, response: PlaybackState },
  },
  '/rooms/{id}/skips': { post: { request: SkipRequest, response: SkipResult } },
  '/rooms/{id}/failures': {
    post: { request: obj({ playlistItemId: v.string() }), response: PlaybackState },
  },
  '/rooms/{id}/playlists': {
    post: {
      request: obj({ playlistItems: v.pipe(v.array(NewPlaylistItem), v.minLength(1)) }),
      response: obj({ importId: v.string(), queuedCount: v.pipe(v.number(), v.safeInteger(), v.minValue(1)) }),
    },
  },
  '/rooms/generation': { post: { request: GenerationRequest, response: Room } },
  '/rooms/{id}/search/{provider}': {
    get: {
      $search: obj({
        q: v.pipe(v.string(), v.trim(), v.minLength(3)),
        roomId: v.optional(v.pipe(v.string(), v.maxLength(200))),
      }),
      response: v.array(ProviderItem),
    },
  },
  '/youtube/videos/{id}': { get: { response: ProviderItem } },
  '/youtube/playlists/{id}': { get: { $search: RoomTypeQuery, response: ProviderPlaylist } },
  '/soundcloud/items': { get: { $search: ProviderUrlQuery, response: ProviderItem } },
  '/soundcloud/items/{id}': { get: { response: ProviderItem } },
  '/soundcloud/playlists': { get: { $search: ProviderUrlQuery, response: ProviderPlaylist } },
  '/stats': { get: { $search: RoomTypeQuery, response: ServiceStats } },
  '/remotes': {
    get: { response: RemoteStatus },
    post: { request: RemoteUpdate, response: RemoteRegistration },
  },
  '/remotes/{id}': {
    get: { response: RemoteStatus },
    patch: { request: RemoteUpdate, response: EmptyAnswer },
  },
  '/remotes/{id}/sessions': {
    post: {
      request: obj({ pairingToken: v.optional(v.string()), pairingCode: v.optional(v.string()) }),
      response: RemoteSession,
    },
  },
  '/remotes/{id}/events': {
    sse: {
      events: {
        remote_room_update: RemoteEvent,
        remote_state_update: RemoteEvent,
        remote_presentation_update: RemoteEvent,
      },
    },
  },
} satisfies EndpointTable;

const wholeAtLeast0 = v.pipe(v.number(), v.safeInteger(), v.minValue(0));

export const v3Endpoints = {
  '/rooms': {
    get: {
      $search: obj({
        ids: v.optional(v.pipe(v.string(), v.minLength(1), v.maxLength(15999))),
        from: wholeAtLeast0,
        to: wholeAtLeast0,
      }),
      response: RoomList,
    },
  },
  '/rooms/{id}/items': {
    get: { $search: ItemsQuery, response: PlaylistItemsPage },
    post: { request: NewPlaylistItem, response: AddItemResult },
  },
  '/rooms/{id}/items/{itemId}': {
    post: { request: obj({}), response: EmptyAnswer },
    delete: { response: EmptyAnswer },
  },
  '/rooms/public': { get: { $search: PublicRoomsQuery, response: RoomList } },
  '/rooms/{id}/events': {
    sse: {
      $search: StreamQuery,
      events: {
        connected: Connected,
        event_cursor: EventCursor,
        playback_update: PlaybackState,
        playlist_items_snapshot: v.array(PlaylistItem),
        playlist_item_added: PlaylistItem,
        playlist_item_updated: obj({
          playlistItem: PlaylistItem,
          position: wholeAtLeast0,
        }),
        playlist_item_removed: obj({ id: v.string() }),
        skip_vote: SkipVote,
        settings_update: Room,
        users_update: v.pipe(v.number(), v.finite()),
        members_update: RoomMembers,
        generation_update: GenerationStatus,
        new_host: obj({ userId: v.string(), message: v.string() }),
      },
    },
  },
} satisfies EndpointTable;

export type V1Endpoints = typeof v1Endpoints;
export type V2Endpoints = typeof v2Endpoints;
export type V3Endpoints = typeof v3Endpoints;

/** For calls whose failure the page shows at once instead of waiting out two more attempts. */
export const NO_RETRY = { retry: 0 } as const satisfies CallOptions;

/** Options of the calls that differ from the client's defaults. */
export const callOptions = {
  stats: { retry: 0, cacheRequest: true, cacheTimeToLive: 10_000 },
  providers: { retry: 0, cacheRequest: true, cacheTimeToLive: 300_000 },
  search: { retry: 0 },
  playlist: { timeout: 120_000 },
  authorizedPlaylist: { timeout: 120_000, retry: 0 },
  chatMessage: { retry: 0 },
  restriction: { retry: 0 },
  generation: { retry: 0 },
  agentKeys: { retry: 0 },
  listLoader: { retry: 0 },
  roomPreview: { retry: 0 },
  rootData: { retry: 0 },
  generationStatus: { retry: 0 },
  listRoomState: { retry: 0 },
} as const satisfies Record<string, CallOptions>;

/** Playback states for the rooms of a list: how many at once, and how long an answer is reused. */
export const LIST_ROOM_STATES = { concurrency: 4, reuseMs: 30_000 } as const;
