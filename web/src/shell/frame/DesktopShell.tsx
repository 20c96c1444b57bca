import type { ComponentChildren } from 'preact';
import { lazy, Suspense } from 'preact/compat';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useRoomPreviewStore } from '../../features/playback/preview';
import { useRoomPage } from '../../features/room/view/roomPage';
import { openSettingsMenu } from './settingsMenu';
import { usePlaybackStore } from '../../features/playback/store';
import { roomIsAdmin, roomUserId, useRoomStore } from '../../features/room/stores';
import { useLocation, useNavigate } from '../../shared/router/components';
import { takeFloatingPlayerFirstRun } from '../../shared/storage/local';
import { usePersistentPlayerStore, useRoomLibraryStore, type LibraryRoomInput } from '../../shared/storage/stores';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { documentTitle, useDocumentTitle } from './documentTitle';
import { isSearchKey, pagePlatform } from '../../shared/ui/keys';
import { PAGE_COMMAND_EVENT, parsePageCommand, sendPageCommand } from '../../shared/desktop/pageCommands';
import { goToRoom, openSettingsTab, runShellCommand, type ShellContext } from './shellCommands';
import { ShellHeader } from './ShellHeader';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { useArtworkTint } from './useArtworkTint';
import { isWatchRoom } from '../../features/room/roomWords';

// The settings load on first use: they must not weigh on the first paint.
const SettingsOverlay = lazy(() => import('../../features/settings/SettingsOverlay'));
const RoomPreviewPanel = lazy(() =>
  import('../../features/room/view/player/RoomPreviewPanel').then((m) => ({ default: m.RoomPreviewPanel })),
);

/** The shown room page's room, in the form the library keeps. */
function useOpenRoom(): LibraryRoomInput | null {
  const page = useRoomPage();
  if (!page) return null;
  const { id, name, roomType } = page.room;
  return { id, name, roomType: isWatchRoom(roomType) ? 'WATCH' : 'MUSIC' };
}

/** Keeps the rooms the user has been in, with whether they are its admin. */
function useRememberRoom(room: LibraryRoomInput | null) {
  const userId = useRoomStore((s) => (room && s.room?.id === room.id ? roomUserId(s) : null));
  const admin = useRoomStore(roomIsAdmin);
  useEffect(() => {
    if (room && userId) useRoomLibraryStore.getState().remember(room, admin);
  }, [room?.id, room?.name, userId, admin]);
}

function useFirstStart() {
  // The stored layout must be in place for the first paint, so it is read before the first render.
  useState(() => useDesktopUiStore.getState().hydrate());
  useEffect(() => {
    if (takeFloatingPlayerFirstRun()) usePersistentPlayerStore.getState().setEnabled(false);
  }, []);
}

/**
 * The main window's frame: the header (the window's title bar) over the sidebar and the page, with
 * the room preview and the minimised room's player below the page.
 */
export default function DesktopShell({
  children,
  player,
}: {
  children: ComponentChildren;
  player?: ComponentChildren;
}) {
  useFirstStart();
  const location = useLocation();
  const navigate = useNavigate();
  const openRoom = useOpenRoom();
  const ui = useDesktopUiStore();
  const rooms = useRoomLibraryStore((s) => s.rooms);
  const liveRoom = useRoomStore((s) => s.room);
  const playing = usePlaybackStore((s) => s.isPlaying);
  const playingTitle = usePlaybackStore((s) => s.currentPlaylistItem?.title ?? null);
  const previewing = useRoomPreviewStore((s) => s.room !== null);
  const thumbnail = usePlaybackStore((s) => s.currentPlaylistItem?.thumbnailUrl ?? null);
  useArtworkTint(ui.matchCoverColor, thumbnail);
  useRememberRoom(openRoom);
  useDocumentTitle(documentTitle(location.pathname, location.search, openRoom?.name));

  const context = useRef<ShellContext | null>(null);
  context.current = {
    pathname: location.pathname,
    search: location.search,
    openRoom,
    activeRoomId: liveRoom?.id ?? null,
    rooms,
    ui,
    navigate: (to, options) => void navigate(to, options),
    go: (delta) => void navigate(delta),
    toggleFavourite: (room) => useRoomLibraryStore.getState().toggleFavourite(room),
    doc: document,
  };

  useEffect(() => {
    const platform = pagePlatform();
    const onCommand = (event: Event) => {
      const command = parsePageCommand((event as CustomEvent<unknown>).detail);
      const ctx = context.current;
      if (!command || !ctx) return;
      if (command.kind === 'shell') runShellCommand(command.command, ctx);
      else if (command.kind === 'room') goToRoom(ctx, command.path);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !isSearchKey(event, platform)) return;
      event.preventDefault();
      sendPageCommand('search');
    };
    window.addEventListener(PAGE_COMMAND_EVENT, onCommand);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener(PAGE_COMMAND_EVENT, onCommand);
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  const party = new URLSearchParams(location.search).get('view') === 'party';
  const floating = ui.floatingRoom;
  const activeRoom =
    floating ?? (liveRoom && liveRoom.id !== openRoom?.id ? { id: liveRoom.id, name: liveRoom.name } : null);
  const favourite = openRoom ? rooms.some((room) => room.id === openRoom.id && room.favourite) : false;
  return (
    <div
      class="desktop-shell flex h-screen flex-col"
      data-shell-frame="desktop"
      data-party={party ? 'true' : undefined}
    >
      {party ? null : (
        <header class="desktop-drag flex h-[3.25rem] shrink-0 items-stretch border-b border-[var(--theme-border)]">
          <TitleBar>
            <ShellHeader
              pathname={location.pathname}
              search={location.search}
              room={openRoom}
              favourite={favourite}
              onFavourite={() => openRoom && useRoomLibraryStore.getState().toggleFavourite(openRoom)}
              onRemote={() => context.current && openSettingsTab(context.current, 'remote')}
            />
          </TitleBar>
        </header>
      )}
      <div class="flex min-h-0 flex-1">
        {ui.sidebarOpen && !party ? (
          <Sidebar
            pathname={location.pathname}
            tab={new URLSearchParams(location.search).get('tab')}
            rooms={rooms}
            activeRoom={activeRoom}
            activeLabel={floating ? 'Playing in the floating player' : (playingTitle ?? 'Return to room')}
            openRoomId={openRoom?.id ?? null}
            playing={playing}
            onSettings={() => sendPageCommand('settings')}
            onSettingsMenu={(button) => void openSettingsMenu(button, (openRoom ?? activeRoom)?.name ?? null)}
          />
        ) : null}
        <div class="flex min-w-0 flex-1 flex-col">
          <div class="min-h-0 flex-1 overflow-auto">{children}</div>
          {previewing && !openRoom ? (
            <Suspense fallback={null}>
              <RoomPreviewPanel />
            </Suspense>
          ) : null}
          {player}
        </div>
      </div>
      {ui.settingsModal !== null ? (
        <Suspense fallback={null}>
          <SettingsOverlay />
        </Suspense>
      ) : null}
    </div>
  );
}
