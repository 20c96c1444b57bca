import type { Room, RoomSettings, RoomUpdateRequest, Source } from '../../shared/api/records';
import { isWatchRoom } from '../room/roomWords';

export const PROVIDER_LABELS: Readonly<Record<Source, string>> = { youtube: 'YouTube', soundcloud: 'SoundCloud' };

export const ROOM_TEXTS = {
  hostFooter: 'Host mode: the host’s player leads, and the host and admins decide skips.',
  hostDecidesSkips: 'The host decides skips in host mode.',
  needsPassword: 'Needs an admin password first.',
  oneSource: 'A room needs at least one source.',
  flagged: 'This room was flagged for its name or content and cannot be public.',
  publicNeedsPassword: 'Set an admin password before making the room public.',
  publicNeedsAdmin: 'Log in as admin to change visibility.',
  publicListed: 'List this room in Discover so anyone can find it.',
} as const;

export const serverFooter = (room: Pick<Room, 'roomType'>) =>
  `Server mode: Quib keeps ${isWatchRoom(room.roomType) ? 'videos' : 'songs'} playing for everyone, around the clock.`;

export interface RoomControlInput {
  room: Pick<Room, 'mode' | 'roomType' | 'hasPassword' | 'flagged' | 'settings'>;
  isAdmin: boolean;
  /** A new admin password is being typed in the claim form. */
  typingPassword: boolean;
  /** The sources the service offers for this room. */
  providers: readonly Source[];
}

export interface RoomControlStates {
  /** Every control is locked: the room has a password and the user is not its admin. */
  locked: boolean;
  voteToSkipDisabled: boolean;
  onlyAdminAddDisabled: boolean;
  /** The flag is on in a room that nobody can claim as admin yet: the page switches it off. */
  onlyAdminAddMustClear: boolean;
  /** The one enabled source, which cannot be switched off. */
  lastSource: Source | null;
  publicDisabled: boolean;
  publicDescription: string;
}

export function roomControlStates({ room, isAdmin, typingPassword, providers }: RoomControlInput): RoomControlStates {
  const locked = room.hasPassword && !isAdmin;
  const noPassword = !room.hasPassword && !typingPassword;
  const enabled = providers.filter((source) => room.settings.enabledSources.includes(source));
  let publicDescription: string = ROOM_TEXTS.publicListed;
  if (room.flagged) publicDescription = ROOM_TEXTS.flagged;
  else if (!room.hasPassword) publicDescription = ROOM_TEXTS.publicNeedsPassword;
  else if (!isAdmin) publicDescription = ROOM_TEXTS.publicNeedsAdmin;
  return {
    locked,
    voteToSkipDisabled: locked || room.mode === 'host',
    onlyAdminAddDisabled: locked || noPassword,
    onlyAdminAddMustClear: noPassword && room.settings.onlyAdminAddPlaylistItems === true,
    lastSource: enabled.length === 1 ? enabled[0]! : null,
    publicDisabled: publicDescription !== ROOM_TEXTS.publicListed,
    publicDescription,
  };
}

/** The room's whole settings with one change, as "updateRoom" sends them. */
export function settingsUpdate(settings: RoomSettings, change: Partial<RoomSettings>): RoomUpdateRequest {
  return { settings: { ...settings, ...change } };
}

/** The sources after one switch, in the order the service offers them. */
export function toggledSources(
  current: readonly Source[],
  providers: readonly Source[],
  source: Source,
  on: boolean,
): Source[] {
  const wanted = new Set(current);
  if (on) wanted.add(source);
  else wanted.delete(source);
  const offered = providers.filter((item) => wanted.has(item));
  // Sources the service does not offer now stay as the room has them.
  return [...offered, ...current.filter((item) => !providers.includes(item))];
}
