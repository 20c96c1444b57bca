import type { LibraryRoom, LibraryRoomInput } from '../../shared/storage/stores';
import { roomPath } from '../../shared/storage/reminder';
import type { DesktopUiStore, SettingsTab } from '../../shared/ui/desktopUi';
import { DISCOVER_PATH, resumeTarget, type ShellCommand } from '../../shared/desktop/pageCommands';

export const ADD_FIELD_ID = 'desktop-add-field';
export const LIBRARY_SEARCH_ID = 'desktop-search';

/** What the frame's commands read and do; the shell fills it from the router and the stores. */
export interface ShellContext {
  pathname: string;
  search: string;
  /** The room whose page is shown. */
  openRoom: LibraryRoomInput | null;
  /** The room that keeps playing off its page, if any. */
  activeRoomId: string | null;
  rooms: readonly LibraryRoom[];
  ui: DesktopUiStore;
  navigate(to: string, options?: { replace?: boolean }): void;
  go(delta: number): void;
  toggleFavourite(room: LibraryRoomInput): void;
  doc: Document;
}

const SETTINGS_TABS: Partial<Record<ShellCommand, SettingsTab>> = {
  settings: 'general',
  'room-settings': 'room',
  about: 'about',
};

const STATIC_PAGES: Partial<Record<ShellCommand, string>> = {
  library: '/library',
  create: '/rooms/create',
  generate: '/rooms/create?ai=1',
};

function focusField(doc: Document, id: string): boolean {
  const field = doc.getElementById(id);
  if (!(field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement)) return false;
  field.focus();
  field.select();
  return true;
}

/** The part of a room page's path after the room, without slashes at its ends. */
function roomSubPath(pathname: string, id: string): string {
  const base = roomPath(id);
  return pathname.startsWith(base) ? pathname.slice(base.length).replace(/^\/+|\/+$/g, '') : '';
}

function search(ctx: ShellContext): void {
  if (focusField(ctx.doc, ADD_FIELD_ID)) return;
  if (ctx.openRoom) {
    ctx.ui.requestQueueSearch();
    const panel = roomSubPath(ctx.pathname, ctx.openRoom.id).split('/')[0];
    if (panel === 'chat' || panel === 'people') ctx.navigate(roomPath(ctx.openRoom.id) + ctx.search, { replace: true });
    return;
  }
  if (focusField(ctx.doc, LIBRARY_SEARCH_ID)) return;
  ctx.navigate(DISCOVER_PATH);
}

/** On the open room's page the room's settings route shows the tab; elsewhere the overlay does. */
export function openSettingsTab(ctx: ShellContext, tab: SettingsTab): void {
  if (ctx.openRoom) {
    const base = `${roomPath(ctx.openRoom.id)}/settings`;
    ctx.navigate(tab === 'room' ? base : `${base}?tab=${tab}`);
    return;
  }
  const roomless = tab === 'room' && !ctx.ui.floatingRoom && !ctx.activeRoomId;
  ctx.ui.openSettings(roomless ? 'general' : tab);
}

/** Goes to a room unless its page is already shown. */
export function goToRoom(ctx: ShellContext, path: string): void {
  if (ctx.openRoom && roomPath(ctx.openRoom.id) === path) return;
  ctx.navigate(path);
}

export function runShellCommand(command: ShellCommand, ctx: ShellContext): void {
  const tab = SETTINGS_TABS[command];
  if (tab) return openSettingsTab(ctx, tab);
  const page = STATIC_PAGES[command];
  if (page) return ctx.navigate(page);
  switch (command) {
    case 'resume': {
      const target = resumeTarget(ctx.openRoom?.id ?? null, ctx.rooms);
      if (!target.room) return ctx.navigate(target.path);
      ctx.ui.requestResume();
      return goToRoom(ctx, target.path);
    }
    case 'floating-closed':
      return ctx.ui.setFloatingRoom(null);
    case 'back':
      return ctx.go(-1);
    case 'forward':
      return ctx.go(1);
    case 'search':
      return search(ctx);
    case 'add':
      if (focusField(ctx.doc, ADD_FIELD_ID)) return;
      if (ctx.openRoom) ctx.navigate(`${roomPath(ctx.openRoom.id)}/add`);
      return;
    case 'favourite':
      if (ctx.openRoom) ctx.toggleFavourite(ctx.openRoom);
      return;
    case 'sidebar':
      return ctx.ui.setSidebarOpen(!ctx.ui.sidebarOpen);
    case 'inspector':
      return ctx.ui.setInspectorOpen(!ctx.ui.inspectorOpen);
    default:
      return;
  }
}
