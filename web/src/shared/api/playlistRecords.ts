import * as v from 'valibot';
import { Source, number, obj, rounded, text, whole, wholeAtLeast } from './recordFields';

// The queue's records: items, playback states, skips and what the providers answer.

const PlaybackRestriction = v.picklist(['age', 'region', 'embedding']);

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

export const ItemsQuery = obj({
  from: v.optional(wholeAtLeast(1)),
  to: v.optional(wholeAtLeast(1)),
  sourceType: v.optional(Source),
  excludeCurrent: v.optional(v.boolean()),
});
export type ItemsQuery = v.InferInput<typeof ItemsQuery>;
