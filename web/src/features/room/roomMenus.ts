import { addLabel, partyLabel } from './roomWords';
import { roomPath } from '../../shared/storage/reminder';
import { SEPARATOR, type MenuItem } from '../../shared/desktop/nativeMenu';

export interface MenuRoom {
  id: string;
  name: string;
  roomType: string;
  hasPassword: boolean;
}

/** The pages of a room that its menus open. */
export function roomMenuPaths(roomId: string) {
  const base = roomPath(roomId);
  return {
    share: `${base}/share`,
    party: `${base}?view=party`,
    add: `${base}/add`,
    // The room tab of the room's settings, scrolled to its admin block.
    admin: `${base}/settings#setting-room-admin`,
  };
}

/** What the header's "Share Room" menu adds to the share menu. */
export function shareRoomExtras(room: Pick<MenuRoom, 'roomType'>): MenuItem[] {
  return [SEPARATOR, { id: 'page', label: 'QR Code & Embed…' }, { id: 'party', label: partyLabel(room.roomType) }];
}

export interface MoreMenuState {
  room: Pick<MenuRoom, 'roomType' | 'hasPassword'>;
  isAdmin: boolean;
  inspectorOpen: boolean;
}

/** The header's "More room actions" menu. */
export function moreRoomItems({ room, isAdmin, inspectorOpen }: MoreMenuState): MenuItem[] {
  const items: MenuItem[] = [{ id: 'settings', label: 'Room Settings…', accelerator: 'Shift+CmdOrCtrl+,' }];
  if (!isAdmin) items.push({ id: 'admin', label: room.hasPassword ? 'Log In as Admin…' : 'Set Admin Password…' });
  items.push(
    SEPARATOR,
    { id: 'add', label: `${addLabel(room.roomType)}…`, accelerator: 'CmdOrCtrl+K' },
    { id: 'party', label: partyLabel(room.roomType) },
    SEPARATOR,
    { id: 'inspector', label: inspectorOpen ? 'Hide Inspector' : 'Show Inspector', accelerator: 'Alt+CmdOrCtrl+0' },
    { id: 'browser', label: 'Open in Browser' },
  );
  return items;
}

/** What the room menus' choices do, given by the room view (and by tests). */
export interface RoomMenuActions {
  navigate(to: string): void;
  /** Raises a page command, as the application menu would. */
  command(text: string): void;
  toggleInspector(): void;
  openInBrowser(url: string): void;
}

/** Carries out a choice of either header menu; ids of the share menu's own entries are its own. */
export function runRoomMenuChoice(
  id: string | null,
  roomId: string,
  shareLink: string,
  actions: RoomMenuActions,
): void {
  const paths = roomMenuPaths(roomId);
  switch (id) {
    case 'page':
      return actions.navigate(paths.share);
    case 'party':
      return actions.navigate(paths.party);
    case 'settings':
      return actions.command('room-settings');
    case 'admin':
      return actions.navigate(paths.admin);
    case 'add':
      return actions.navigate(paths.add);
    case 'inspector':
      return actions.toggleInspector();
    case 'browser':
      return actions.openInBrowser(shareLink);
    default:
      return;
  }
}
