import type { LibraryRoom } from '../storage/stores';
import { roomPath } from '../storage/reminder';

export const PAGE_COMMAND_EVENT = 'quib-command';

/** The event the frame's header raises for a room menu's button; the room's menus answer it. */
export const ROOM_MENU_EVENT = 'quib-room-menu';

/** How long a "resume" keeps asking the next room player to start. */
export const RESUME_FLAG_MS = 20_000;

export const DISCOVER_PATH = '/library?tab=discover';

const PLAYER_COMMANDS = ['play-pause', 'next', 'previous', 'volume-up', 'volume-down', 'mute'] as const;
const SHELL_COMMANDS = [
  'resume',
  'floating-closed',
  'back',
  'forward',
  'search',
  'add',
  'favourite',
  'settings',
  'room-settings',
  'about',
  'sidebar',
  'inspector',
  'library',
  'create',
  'generate',
] as const;
const ROOM_VIEW_COMMANDS = ['share', 'copy-link', 'inspector-queue', 'inspector-chat', 'inspector-people'] as const;

export type PlayerCommand = (typeof PLAYER_COMMANDS)[number];
export type ShellCommand = (typeof SHELL_COMMANDS)[number];
export type RoomViewCommand = (typeof ROOM_VIEW_COMMANDS)[number];

export type PageCommand =
  | { kind: 'player'; command: PlayerCommand }
  | { kind: 'volume'; level: number }
  | { kind: 'room'; path: string }
  | { kind: 'shell'; command: ShellCommand }
  | { kind: 'room-view'; command: RoomViewCommand };

const isOneOf = <T extends string>(list: readonly T[], text: string): text is T =>
  (list as readonly string[]).includes(text);

/**
 * The level a "volume:" text asks for. Only a written finite number counts: `Number` reads an empty
 * or blank text as 0, which would mute the player on a malformed command.
 */
export function parseVolumeLevel(text: string): number | null {
  if (text.trim() === '') return null;
  const level = Number(text);
  if (!Number.isFinite(level)) return null;
  return Math.min(100, Math.max(0, Math.round(level)));
}

/** Reads a page command text; anything unknown or malformed is null and gets ignored. */
export function parsePageCommand(detail: unknown): PageCommand | null {
  if (typeof detail !== 'string') return null;
  if (isOneOf(PLAYER_COMMANDS, detail)) return { kind: 'player', command: detail };
  if (isOneOf(SHELL_COMMANDS, detail)) return { kind: 'shell', command: detail };
  if (isOneOf(ROOM_VIEW_COMMANDS, detail)) return { kind: 'room-view', command: detail };
  if (detail.startsWith('volume:')) {
    const level = parseVolumeLevel(detail.slice('volume:'.length));
    return level === null ? null : { kind: 'volume', level };
  }
  if (detail.startsWith('room:')) {
    const rest = detail.slice('room:'.length);
    return rest === '' ? null : { kind: 'room', path: roomPath(rest) };
  }
  return null;
}

export function sendPageCommand(command: string, win: Window = window): void {
  win.dispatchEvent(new CustomEvent(PAGE_COMMAND_EVENT, { detail: command }));
}

/** Where "resume" goes: the open room, else the most recently visited one, else Discover. */
export function resumeTarget(
  openRoomId: string | null,
  rooms: readonly LibraryRoom[],
): { path: string; room: boolean } {
  if (openRoomId) return { path: roomPath(openRoomId), room: true };
  let latest: LibraryRoom | null = null;
  for (const room of rooms) if (!latest || room.visitedAt > latest.visitedAt) latest = room;
  if (latest) return { path: roomPath(latest.id), room: true };
  return { path: DISCOVER_PATH, room: false };
}
