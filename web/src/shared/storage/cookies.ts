import { isSecureOrigin, readCookie, writeCookie, writeLocal } from './guarded';
import { LOCAL_KEYS, ONE_YEAR_SECONDS, recentRoomsCookie, roomTabCookie, type RoomKind } from './keys';

export type ThemeId = 'light' | 'dark' | 'auto';
const THEMES: readonly ThemeId[] = ['light', 'dark', 'auto'];
const PREFERENCES_DAYS = 365;

function toBase64Url(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text: string): string {
  const base64 = text.replace(/-/g, '+').replace(/_/g, '/');
  const binary = atob(base64 + '='.repeat((4 - (base64.length % 4)) % 4));
  return new TextDecoder().decode(Uint8Array.from(binary, (char) => char.charCodeAt(0)));
}

export function encodePreferences(theme: ThemeId): string {
  return toBase64Url(JSON.stringify({ theme, version: 1 }));
}

function preferencesFields(value: string | null): { theme?: unknown; version?: unknown } | null {
  if (!value) return null;
  try {
    let text = decodeURIComponent(value);
    if (text.startsWith('"')) text = text.slice(1);
    if (text.endsWith('"')) text = text.slice(0, -1);
    const parsed = JSON.parse(fromBase64Url(text)) as { theme?: unknown; version?: unknown } | null;
    return typeof parsed === 'object' && parsed !== null ? parsed : null;
  } catch {
    return null;
  }
}

const knownTheme = (theme: unknown): ThemeId | null => (THEMES.includes(theme as ThemeId) ? (theme as ThemeId) : null);

/** The theme of a `preferences` cookie value; only {"theme", "version": 1} with a known theme counts. */
export function decodePreferences(value: string | null): ThemeId | null {
  const fields = preferencesFields(value);
  return fields?.version === 1 ? knownTheme(fields.theme) : null;
}

/** The theme the page's boot script applies from a `preferences` cookie value: it reads any version. */
export const bootPreferencesTheme = (value: string | null): ThemeId | null =>
  knownTheme(preferencesFields(value)?.theme);

export const readPreferencesTheme = () => decodePreferences(readCookie('preferences'));

/** Stores the theme where the boot script (cookie) and the other windows (storage event) find it. */
export function writePreferences(theme: ThemeId, now = Date.now()): void {
  writeCookie('preferences', encodePreferences(theme), {
    expires: new Date(now + PREFERENCES_DAYS * 86_400_000),
  });
  writeLocal(LOCAL_KEYS.preferences, JSON.stringify({ theme, version: 1 }));
}

export interface RecentRoom {
  id: string;
  name: string;
}

export const RECENT_ROOMS_LIMIT = 3;
export const RECENT_COOKIE_MAX = 3_500;
export const RECENT_NAME_MAX = 100;
export const RECENT_ID_MAX = 799;

/** Entries of a recent-room cookie value, as kept: valid, without repeats, at most three. */
export function parseRecentRooms(value: string | null): RecentRoom[] {
  if (!value || value.length > RECENT_COOKIE_MAX) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(decodeURIComponent(value));
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const rooms: RecentRoom[] = [];
  for (const item of parsed as unknown[]) {
    if (rooms.length >= RECENT_ROOMS_LIMIT) break;
    if (typeof item !== 'object' || item === null) continue;
    const { id, name } = item as { id?: unknown; name?: unknown };
    if (typeof id !== 'string' || id.length < 1 || id.length > RECENT_ID_MAX) continue;
    if (typeof name !== 'string' || name.length < 1 || name.length > RECENT_NAME_MAX) continue;
    if (rooms.some((room) => room.id === id)) continue;
    rooms.push({ id, name });
  }
  return rooms;
}

/**
 * The cookie value after a room opened, or null when nothing is to be written. Older entries give way
 * until the value fits the cookie limit; a room that does not fit alone is not written at all.
 */
export function nextRecentRooms(stored: RecentRoom[], room: RecentRoom): string | null {
  if (room.id.length < 1 || room.id.length > RECENT_ID_MAX) return null;
  const list = [
    { id: room.id, name: room.name.slice(0, RECENT_NAME_MAX) },
    ...stored.filter((item) => item.id !== room.id),
  ].slice(0, RECENT_ROOMS_LIMIT);
  let encoded = encodeURIComponent(JSON.stringify(list));
  while (encoded.length > RECENT_COOKIE_MAX && list.length > 1) {
    list.pop();
    encoded = encodeURIComponent(JSON.stringify(list));
  }
  return encoded.length > RECENT_COOKIE_MAX ? null : encoded;
}

export const readRecentRooms = (kind: RoomKind) => parseRecentRooms(readCookie(recentRoomsCookie(kind)));

export function rememberRecentRoom(kind: RoomKind, room: RecentRoom): void {
  const value = nextRecentRooms(readRecentRooms(kind), room);
  if (value === null) return;
  writeCookie(recentRoomsCookie(kind), value, { maxAge: ONE_YEAR_SECONDS, secure: isSecureOrigin() });
}

export type RoomTab = 'public' | 'recent';
const isRoomTab = (value: unknown): value is RoomTab => value === 'public' || value === 'recent';

export function readRoomTab(kind: RoomKind): RoomTab | null {
  const value = readCookie(roomTabCookie(kind));
  return isRoomTab(value) ? value : null;
}

export function writeRoomTab(kind: RoomKind, tab: RoomTab): void {
  writeCookie(roomTabCookie(kind), tab, { maxAge: ONE_YEAR_SECONDS, secure: isSecureOrigin() });
}

/** The tab of the home page's room lists. */
export function chooseRoomTab(
  queryTab: string | null | undefined,
  cookieTab: string | null | undefined,
  hasRecentRoom: boolean,
  hasPublicRoomWithItems: boolean,
): RoomTab {
  if (isRoomTab(queryTab)) return queryTab;
  if (isRoomTab(cookieTab)) return cookieTab;
  return hasRecentRoom && !hasPublicRoomWithItems ? 'recent' : 'public';
}
