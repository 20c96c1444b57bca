import { useEffect } from 'preact/hooks';
import type { Result } from '../api/errors';
import { findHTTPError } from '../api/errors';
import { callOptions } from '../api/endpoints';
import type { PlaybackState, PlaylistItem, Room } from '../api/records';
import { api } from '../api/service';
import { readLocal, removeLocal, writeLocal } from './guarded';
import { LOCAL_KEYS } from './keys';

export const readRoomReminder = (): string | null => readLocal(LOCAL_KEYS.roomReminder) || null;
export const writeRoomReminder = (roomId: string) => void writeLocal(LOCAL_KEYS.roomReminder, roomId);

/** Clears the reminder only while it names this room: another window may have opened a newer one. */
export function clearRoomReminder(roomId: string): void {
  if (readLocal(LOCAL_KEYS.roomReminder) === roomId) removeLocal(LOCAL_KEYS.roomReminder);
}

export function roomPath(roomId: string): string {
  return `/${encodeURIComponent(roomId)}`;
}

/** Whether a click follows a link of this origin that leaves the room, in this window. */
export function clickLeavesRoom(event: MouseEvent, roomId: string, origin = location.origin): boolean {
  if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return false;
  const target = event.target;
  if (!(target instanceof Element)) return false;
  const link = target.closest('a[href]');
  if (!(link instanceof HTMLAnchorElement)) return false;
  if (link.hasAttribute('download')) return false;
  const frame = link.getAttribute('target');
  if (frame && frame !== '_self') return false;
  let url: URL;
  try {
    url = new URL(link.href, origin);
  } catch {
    return false;
  }
  if (url.origin !== origin) return false;
  const path = roomPath(roomId);
  return url.pathname !== path && !url.pathname.startsWith(`${path}/`);
}

/**
 * Keeps `quib:room-reminder` naming the room while its page is shown full size, so closing the
 * program inside a room brings the user back there at the next start.
 */
export function useRoomReminder(roomId: string | null | undefined, minimized: boolean): void {
  useEffect(() => {
    if (!roomId) return;
    if (minimized) {
      clearRoomReminder(roomId);
      return;
    }
    writeRoomReminder(roomId);
    const onClick = (event: MouseEvent) => {
      if (clickLeavesRoom(event, roomId)) clearRoomReminder(roomId);
    };
    const onPageShow = (event: PageTransitionEvent) => {
      if (event.persisted) writeRoomReminder(roomId);
    };
    document.addEventListener('click', onClick, true);
    window.addEventListener('pageshow', onPageShow);
    return () => {
      document.removeEventListener('click', onClick, true);
      window.removeEventListener('pageshow', onPageShow);
      clearRoomReminder(roomId);
    };
  }, [roomId, minimized]);
}

export interface RecentRoomAnswer {
  id: string;
  name: string;
  listenerCount: number;
  currentItem: PlaylistItem | null;
  isPlaying: boolean;
}

export interface RecentsEnvironment {
  /** The navigation type of the document ("navigate", "reload", "back_forward", …). */
  navigationType: string | undefined;
  referrer: string;
  origin: string;
}

export interface RecentsFetchers {
  room(id: string): Promise<Result<Room>>;
  state(id: string): Promise<Result<PlaybackState>>;
}

function documentEnvironment(): RecentsEnvironment {
  let navigationType: string | undefined;
  try {
    const entry = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming | undefined;
    navigationType = entry?.type;
  } catch {
    navigationType = undefined;
  }
  return { navigationType, referrer: document.referrer, origin: location.origin };
}

const serviceFetchers: RecentsFetchers = {
  room: (id) => api.v2.get('/rooms/{id}', { id }, callOptions.roomPreview),
  state: (id) => api.v2.get('/rooms/{id}/states', { id }, callOptions.roomPreview),
};

/**
 * The data of "/resources/recents": the room to offer coming back to. Only a document that the user
 * opened fresh (not moved back or forward to, not reached from another page of the app) offers it.
 */
export async function loadRecents(
  env: RecentsEnvironment = documentEnvironment(),
  fetchers: RecentsFetchers = serviceFetchers,
): Promise<RecentRoomAnswer | null> {
  const roomId = readRoomReminder();
  if (!roomId) return null;
  if (env.navigationType === 'back_forward') return null;
  if (env.referrer) {
    try {
      const referrer = new URL(env.referrer);
      if (referrer.origin === env.origin && referrer.pathname !== '/') return null;
    } catch {
      // An unreadable referrer names no page of ours.
    }
  }
  const [[roomError, room], [stateError, state]] = await Promise.all([fetchers.room(roomId), fetchers.state(roomId)]);
  if (roomError) {
    if (findHTTPError(roomError, 404)) clearRoomReminder(roomId);
    return null;
  }
  if (readRoomReminder() !== roomId) return null;
  return {
    id: room.id,
    name: room.name,
    listenerCount: room.userCount ?? 0,
    currentItem: stateError ? null : state.currentPlaylistItem,
    isPlaying: stateError ? false : state.isPlaying,
  };
}
