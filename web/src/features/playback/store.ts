import { create } from 'zustand';
import type { PlaybackState, PlaylistItem, RoomMode } from '../../shared/api/records';
import { serviceClock } from './clock';

export type PositionUpdates = 'continuous' | 'host-only';

export const TICK_MS = 1_000;

/**
 * The store holds three views of where playback is, and they differ on purpose:
 * - `authoritativePlayback` (with `authoritativeClientReferenceTime`) is the service's latest
 *   record, untouched by the listener: read it, or `getAuthoritativePositionMs()`, to align a player
 *   with the room or to tell an older record from a newer one.
 * - `currentPlaylistItem`, `isPlaying`, `positionMs` and `clientReferenceTime` are what this page
 *   plays: the record plus the listener's own pause and seek (`localIsPlaying`,
 *   `hasLocalPlaybackChanges`). Read `getActualPositionMs()` for the position now.
 * - `actualPositionMs` is that position as of the last tick (or where a pause held it): subscribe to
 *   it to redraw progress once a tick; never compute with it while playing.
 */
interface PlaybackFields {
  currentPlaylistItem: PlaylistItem | null;
  isPlaying: boolean;
  positionMs: number;
  updatedAt: string;
  serverTimeMs: number;
  actualPositionMs: number;
  clientReferenceTime: number;
  authoritativePlayback: PlaybackState;
  authoritativeClientReferenceTime: number;
  localIsPlaying: boolean | null;
  hasLocalPlaybackChanges: boolean;
  roomMode: RoomMode | null;
  resetVersion: number;
  /** "host-only" on the desktop, where views compute progress themselves. */
  positionUpdates: PositionUpdates;
}

export interface PlaybackStore extends PlaybackFields {
  setPlaybackState(state: PlaybackState, mode?: RoomMode | null): void;
  resetPlaybackState(state: PlaybackState, mode?: RoomMode | null): void;
  clearPlaybackState(): void;
  setLocalPlayingState(playing: boolean, mode: RoomMode | null): void;
  setLocalPlaybackPosition(ms: number): void;
  setLocalPlaybackAligned(aligned: boolean): void;
  applyRemotePlayback(playing: boolean, positionMs: number, mode: RoomMode | null): void;
  getActualPositionMs(): number;
  getAuthoritativePositionMs(): number;
  setPositionUpdates(mode: PositionUpdates): void;
  /** Starts or stops the tick as the state and the document's visibility say. */
  syncTick(): void;
}

const itemId = (item: PlaylistItem | null | undefined) => item?.id ?? null;

/** The store's own stand-ins for "no record yet": their times are the page's, not the service's. */
const standIns = new WeakSet<PlaybackState>();

function emptyState(now: number): PlaybackState {
  const state = {
    currentPlaylistItem: null,
    isPlaying: false,
    positionMs: 0,
    updatedAt: new Date(now).toISOString(),
    serverTimeMs: now,
  };
  standIns.add(state);
  return state;
}

/** The position at `now` of a record that held `positionMs` at `reference`, capped at the item's end. */
export function livePosition(
  item: PlaylistItem | null,
  playing: boolean,
  positionMs: number,
  reference: number,
  now = Date.now(),
): number {
  if (!playing) return positionMs;
  const position = positionMs + Math.max(0, now - reference);
  return item && item.duration > 0 ? Math.min(position, item.duration * 1_000) : position;
}

/** The page-clock moment at which a state's position held. */
function referenceTime(state: PlaybackState, now: number): number {
  if (!state.isPlaying) return now;
  serviceClock.adoptState(state.serverTimeMs, now);
  return serviceClock.toPage(state.serverTimeMs);
}

function adopt(state: PlaybackState, now: number): Partial<PlaybackFields> {
  const reference = referenceTime(state, now);
  return {
    currentPlaylistItem: state.currentPlaylistItem,
    positionMs: state.positionMs,
    updatedAt: state.updatedAt,
    serverTimeMs: state.serverTimeMs,
    clientReferenceTime: reference,
    authoritativePlayback: state,
    authoritativeClientReferenceTime: reference,
  };
}

let tick: ReturnType<typeof setInterval> | null = null;

const documentHidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden';

const actual = (s: PlaybackFields, now = Date.now()) =>
  livePosition(s.currentPlaylistItem, s.isPlaying, s.positionMs, s.clientReferenceTime, now);

/**
 * What a record of the service changes: nothing when it is the record held (but for a newly known
 * mode); else the record, with the listener's own pause kept in a server room.
 */
function received(
  s: PlaybackFields,
  state: PlaybackState,
  mode: RoomMode | null | undefined,
  now: number,
): Partial<PlaybackFields> | null {
  const sameItem = itemId(s.currentPlaylistItem) === itemId(state.currentPlaylistItem);
  if (sameItem && s.updatedAt === state.updatedAt) return mode && mode !== s.roomMode ? { roomMode: mode } : null;
  const roomMode = mode || s.roomMode;
  const next: Partial<PlaybackFields> = { ...adopt(state, now), roomMode };
  if (roomMode === 'server' && s.localIsPlaying !== null) {
    next.isPlaying = s.localIsPlaying;
    next.hasLocalPlaybackChanges = sameItem ? s.hasLocalPlaybackChanges : state.isPlaying !== s.localIsPlaying;
  } else {
    next.isPlaying = state.isPlaying;
    next.localIsPlaying = null;
    next.hasLocalPlaybackChanges = sameItem ? s.hasLocalPlaybackChanges : false;
  }
  if (!sameItem && s.currentPlaylistItem !== null) next.resetVersion = s.resetVersion + 1;
  const merged = { ...s, ...next };
  // A listener's own pause keeps the player where it stopped, unless another item came.
  next.actualPositionMs =
    !merged.isPlaying && sameItem && s.localIsPlaying === false ? s.actualPositionMs : actual(merged, now);
  return next;
}

/** The record taken as it is, the listener's own changes dropped. */
function reset(s: PlaybackFields, state: PlaybackState, mode: RoomMode | null | undefined, now: number) {
  const next = {
    ...adopt(state, now),
    isPlaying: state.isPlaying,
    localIsPlaying: null,
    hasLocalPlaybackChanges: false,
  };
  return {
    ...next,
    roomMode: mode || s.roomMode,
    resetVersion: s.resetVersion + 1,
    actualPositionMs: actual({ ...s, ...next } as PlaybackFields, now),
  };
}

/** No record: the store's stand-in, at the page's time. */
function cleared(resetVersion: number, now: number): Partial<PlaybackFields> {
  const empty = emptyState(now);
  return {
    currentPlaylistItem: null,
    isPlaying: false,
    positionMs: 0,
    actualPositionMs: 0,
    updatedAt: empty.updatedAt,
    serverTimeMs: now,
    clientReferenceTime: now,
    authoritativePlayback: empty,
    authoritativeClientReferenceTime: now,
    localIsPlaying: null,
    hasLocalPlaybackChanges: false,
    roomMode: null,
    resetVersion: resetVersion + 1,
  };
}

export const usePlaybackStore = create<PlaybackStore>()((set, get) => {
  const now0 = Date.now();
  const recompute = () => {
    const s = get();
    if (s.isPlaying) set({ actualPositionMs: actual(s) });
  };

  return {
    currentPlaylistItem: null,
    isPlaying: false,
    positionMs: 0,
    updatedAt: new Date(now0).toISOString(),
    serverTimeMs: now0,
    actualPositionMs: 0,
    clientReferenceTime: now0,
    authoritativePlayback: emptyState(now0),
    authoritativeClientReferenceTime: now0,
    localIsPlaying: null,
    hasLocalPlaybackChanges: false,
    roomMode: null,
    resetVersion: 0,
    positionUpdates: 'continuous',

    setPlaybackState(state, mode) {
      const next = received(get(), state, mode, Date.now());
      if (!next) return;
      set(next);
      get().syncTick();
    },

    resetPlaybackState(state, mode) {
      set(reset(get(), state, mode, Date.now()));
      get().syncTick();
    },

    clearPlaybackState() {
      set(cleared(get().resetVersion, Date.now()));
      get().syncTick();
    },

    setLocalPlayingState(playing, mode) {
      const s = get();
      const now = Date.now();
      const next: Partial<PlaybackFields> = {
        actualPositionMs: s.getActualPositionMs(),
        isPlaying: playing,
        localIsPlaying: mode === 'server' ? playing : null,
        roomMode: mode,
      };
      // A paused room stands still: its live position is its record's, whenever that came, so the
      // time that passed while it was paused must not be added once playing starts again.
      if (playing && !s.isPlaying && !s.authoritativePlayback.isPlaying) {
        next.clientReferenceTime = now;
        next.authoritativeClientReferenceTime = now;
      }
      set(next);
      get().syncTick();
    },

    setLocalPlaybackPosition(ms) {
      set({ positionMs: ms, actualPositionMs: ms, clientReferenceTime: Date.now(), hasLocalPlaybackChanges: true });
    },

    setLocalPlaybackAligned(aligned) {
      const s = get();
      if (aligned) {
        if (s.localIsPlaying !== null || s.hasLocalPlaybackChanges)
          set({ localIsPlaying: null, hasLocalPlaybackChanges: false });
      } else if (!s.hasLocalPlaybackChanges) {
        set({ hasLocalPlaybackChanges: true });
      }
    },

    applyRemotePlayback(playing, positionMs, mode) {
      set({
        positionMs,
        actualPositionMs: positionMs,
        clientReferenceTime: Date.now(),
        hasLocalPlaybackChanges: true,
        isPlaying: playing,
        localIsPlaying: mode === 'server' ? playing : null,
        resetVersion: get().resetVersion + 1,
        roomMode: mode,
      });
      get().syncTick();
    },

    getActualPositionMs() {
      const s = get();
      return s.isPlaying ? actual(s) : s.actualPositionMs;
    },

    getAuthoritativePositionMs() {
      const s = get();
      const state = s.authoritativePlayback;
      return livePosition(
        state.currentPlaylistItem,
        state.isPlaying,
        state.positionMs,
        s.authoritativeClientReferenceTime,
      );
    },

    setPositionUpdates(positionUpdates) {
      set({ positionUpdates });
      get().syncTick();
    },

    syncTick() {
      const s = get();
      const host = s.roomMode === 'host';
      const wanted = s.isPlaying && (s.positionUpdates === 'continuous' || host) && (host || !documentHidden());
      if (wanted && tick === null) tick = setInterval(recompute, TICK_MS);
      else if (!wanted && tick !== null) {
        clearInterval(tick);
        tick = null;
      }
    },
  };
});

if (typeof document !== 'undefined') {
  document.addEventListener('visibilitychange', () => usePlaybackStore.getState().syncTick());
}

/**
 * Whether a record was made before the one the store holds (by the service's `serverTimeMs` or its
 * `updatedAt`); nothing is older than a store that holds no record of the service yet.
 */
export function olderThanHeld(state: PlaybackState): boolean {
  const held = usePlaybackStore.getState().authoritativePlayback;
  if (standIns.has(held)) return false;
  return state.serverTimeMs < held.serverTimeMs || Date.parse(state.updatedAt) < Date.parse(held.updatedAt);
}
