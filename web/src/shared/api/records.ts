// Each record is a schema and, under the same name, the type it yields. Object schemas keep only
// their declared fields: what the service adds later is dropped rather than trusted.
// This module answers for all of them; the records live beside it by domain.
import * as v from 'valibot';
import { OBJECT, isRecord, number, obj, text, wholeAtLeast } from './recordFields';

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

export * from './playlistRecords';
export * from './remoteRecords';
export * from './roomRecords';
export { obj, RoomMode, RoomType, Source } from './recordFields';
