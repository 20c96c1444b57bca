import { Link } from '../../shared/router/components';
import type { LibraryRoom } from '../../shared/storage/stores';
import { roomPath } from '../../shared/storage/reminder';
import { SidebarUpdateEntry } from '../../features/settings/about/SidebarUpdateEntry';
import { Icon, type ICONS } from '../../shared/ui/icons';

export interface SidebarRoom {
  id: string;
  name: string;
}

interface SidebarProps {
  pathname: string;
  tab: string | null;
  rooms: readonly LibraryRoom[];
  /** The room that plays off its page or in the floating window, for the card back to it. */
  activeRoom: SidebarRoom | null;
  activeLabel: string;
  /** The room whose page is shown, for marking it in the list. */
  openRoomId: string | null;
  playing: boolean;
  onSettings(): void;
  /** Right click on "Settings": its native menu, above the button. */
  onSettingsMenu(button: Element): void;
}

const SECTIONS: { tab: string; label: string; icon: keyof typeof ICONS; count: (room: LibraryRoom) => boolean }[] = [
  { tab: 'discover', label: 'Discover', icon: 'discover', count: () => false },
  { tab: 'recent', label: 'Recent Rooms', icon: 'recent', count: (room) => room.visitedAt > 0 },
  { tab: 'favourites', label: 'Favourite Rooms', icon: 'favourite', count: (room) => room.favourite },
  { tab: 'mine', label: 'My Rooms', icon: 'mine', count: (room) => room.admin },
];

const itemClass = (current: boolean) =>
  `flex items-center gap-2.5 rounded-md px-2.5 py-1.5 text-sm ${current ? 'bg-violet-500/20 font-medium text-[var(--theme-text,inherit)]' : 'opacity-80 hover:bg-white/5 hover:opacity-100'}`;

/** Shown on the pages that are not a room: a way back to the room that still plays. */
const CARD_PAGES = ['/library', '/rooms/create', '/preferences'];

export function Sidebar({
  pathname,
  tab,
  rooms,
  activeRoom,
  activeLabel,
  openRoomId,
  playing,
  onSettings,
  onSettingsMenu,
}: SidebarProps) {
  const favourites = rooms.filter((room) => room.favourite);
  const onLibrary = pathname === '/library';
  const showCard = activeRoom !== null && CARD_PAGES.includes(pathname);
  return (
    <aside
      class="desktop-sidebar flex w-[14.5rem] shrink-0 flex-col border-r border-[var(--theme-border)] bg-black/10"
      aria-label="Sidebar"
    >
      <div class="desktop-drag h-2 shrink-0" />
      <nav class="flex flex-col gap-0.5 px-2" aria-label="Library">
        {SECTIONS.map((section) => {
          const count = section.tab === 'discover' ? null : rooms.filter(section.count).length;
          const current = onLibrary && (tab ?? 'discover') === section.tab;
          return (
            <Link
              key={section.tab}
              to={`/library?tab=${section.tab}`}
              class={itemClass(current)}
              aria-current={current ? 'page' : undefined}
            >
              <Icon name={section.icon} />
              <span class="flex-1">{section.label}</span>
              {count ? <span class="text-xs tabular-nums opacity-60">{count}</span> : null}
            </Link>
          );
        })}
        <Link to="/rooms/create" class={itemClass(pathname === '/rooms/create')}>
          <Icon name="plus" />
          <span>New Room</span>
        </Link>
      </nav>
      <h2 class="mt-5 px-4 pb-1 text-[0.7rem] font-semibold uppercase tracking-wider opacity-50">Favourites</h2>
      <ul class="min-h-0 flex-1 overflow-y-auto px-2" aria-label="Favourite rooms">
        {favourites.length === 0 ? (
          <li class="px-2.5 py-1.5 text-sm opacity-50">Favourite rooms appear here.</li>
        ) : null}
        {favourites.map((room) => {
          const open = room.id === openRoomId;
          const active = open || room.id === activeRoom?.id;
          return (
            <li key={room.id}>
              <Link to={roomPath(room.id)} class={itemClass(open)} aria-current={open ? 'page' : undefined}>
                <span class="flex-1 truncate">{room.name}</span>
                {active ? (
                  <span class="text-[0.7rem] text-[var(--theme-accent)]">{playing ? 'Playing' : 'Active room'}</span>
                ) : null}
              </Link>
            </li>
          );
        })}
      </ul>
      {showCard ? (
        <Link
          to={roomPath(activeRoom.id)}
          class="mx-2 mb-2 flex items-center gap-2.5 rounded-lg border border-[var(--theme-border)] bg-violet-500/10 px-3 py-2 hover:bg-violet-500/20"
          data-room-card={activeRoom.id}
        >
          <Icon name="play" />
          <span class="min-w-0 flex-1">
            <span class="block truncate text-sm font-medium">{activeRoom.name}</span>
            <span class="block truncate text-xs opacity-70">{activeLabel}</span>
          </span>
        </Link>
      ) : null}
      <SidebarUpdateEntry />
      <div class="border-t border-[var(--theme-border)] p-2">
        <button
          type="button"
          class={`${itemClass(false)} w-full`}
          onClick={onSettings}
          onContextMenu={(event) => {
            event.preventDefault();
            onSettingsMenu(event.currentTarget);
          }}
        >
          <Icon name="settings" />
          <span>Settings</span>
        </button>
      </div>
    </aside>
  );
}
