import type { AddItemResult, ProviderPlaylist, Room, Source } from '../../shared/api/records';
import type { ToastType } from '../../shared/api/toast';
import { isWatchRoom } from '../room/roomWords';

export const SOURCE_ORDER: readonly Source[] = ['youtube', 'soundcloud'];
export const PROVIDER_NAMES: Record<Source, string> = { youtube: 'YouTube', soundcloud: 'SoundCloud' };
export const SEARCH_MIN = 3;
export const RESULTS_STEP = 25;
export const PLAYLIST_SHOWN = 100;

export const RESTRICTION_NOTES = {
  age: 'Age-restricted. May not play in Quib or on Chromecast.',
  embedding: 'YouTube limits embedded playback for this video.',
  region: 'Region-restricted. Availability depends on location.',
} as const;

export interface RoomSources {
  available: Source[];
  enabled: Source[];
  disabled: Source[];
}

/** Which providers a room offers: what the service has, narrowed by the room's own list. */
export function roomSources(
  providers: readonly Source[],
  room: Pick<Room, 'roomType'> & { settings?: { enabledSources?: Source[] } },
): RoomSources {
  const watch = isWatchRoom(room.roomType);
  const available = SOURCE_ORDER.filter((s) => providers.includes(s) && (!watch || s === 'youtube'));
  const chosen = room.settings?.enabledSources ?? (watch ? ['youtube'] : ['youtube', 'soundcloud']);
  const enabled = available.filter((s) => chosen.includes(s));
  return { available, enabled, disabled: available.filter((s) => !enabled.includes(s)) };
}

const word = (watch: boolean, count: number) =>
  watch ? (count === 1 ? 'video' : 'videos') : count === 1 ? 'song' : 'songs';

/** The toast after a playlist was queued; one item is counted in the singular. */
export const queuedText = (count: number, watch: boolean) =>
  `Queued ${count.toLocaleString('en-US')} ${word(watch, count)}`;

export function addedToast(
  outcome: AddItemResult['outcome'] | undefined,
  watch: boolean,
): { text: string; type: ToastType } {
  if (outcome === 'duplicate_voted')
    return { text: `Already queued, voted on ${watch ? 'video' : 'song'}`, type: 'success' };
  if (outcome === 'duplicate_already_voted') return { text: 'Already queued, vote already counted', type: 'info' };
  return { text: 'Added to Queue!', type: 'success' };
}

export function playlistFooter(playlist: ProviderPlaylist, watch: boolean): string {
  const n = (count: number) => count.toLocaleString('en-US');
  let line = `${n(playlist.items.length)} ${watch ? 'videos' : 'songs'} found`;
  if (playlist.skippedEmbeddingCount) line += ` · ${n(playlist.skippedEmbeddingCount)} skipped (embedding disabled)`;
  if (playlist.skippedMadeForKidsCount) line += ` · ${n(playlist.skippedMadeForKidsCount)} skipped (made for kids)`;
  if (playlist.skippedRoomTypeCount) line += ` · ${n(playlist.skippedRoomTypeCount)} skipped (not music)`;
  if (playlist.truncated) line += ' · Only the first 5,000 entries are checked';
  return line;
}

export interface AiFillState {
  enabled: number;
  hasPassword: boolean;
  isAdmin: boolean;
  queueSize: number;
  maxExisting: number;
  generating: boolean;
  generationCount: number;
  maxDaily: number;
  watch: boolean;
}

/** Why the room cannot be filled by AI now, or null when it can; the first reason that applies. */
export function aiFillBlocked(s: AiFillState): { text: string; adminLogin?: boolean } | null {
  if (s.enabled === 0) return { text: 'Enable a source in Room Settings before filling the queue.' };
  if (s.hasPassword && !s.isAdmin) return { text: 'Log in as room admin to fill this playlist.', adminLogin: true };
  if (s.queueSize >= s.maxExisting + 1)
    return {
      text: `AI fill is unavailable when the room has ${s.maxExisting + 1} ${s.watch ? 'videos' : 'songs'} or more.`,
    };
  if (s.generating) return { text: 'A playlist is already being generated.' };
  if (s.generationCount >= s.maxDaily)
    return { text: `This room has used its ${s.maxDaily} playlist generations for the day.` };
  return null;
}

export const AI_EXAMPLES = {
  MUSIC: ['Late-night synthwave for a rainy drive', 'Sunday morning coffee jazz', '2000s indie anthems'],
  WATCH: ['A trip through the solar system', 'Classic stand-up sets', 'Lo-fi cooking videos'],
} as const;
