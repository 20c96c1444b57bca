import * as v from 'valibot';
import { number, obj, rounded, text } from './recordFields';

// The remote control's records: its status, sessions, registrations, updates and events.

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
