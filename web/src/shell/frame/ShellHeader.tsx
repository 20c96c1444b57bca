import { useEffect, useState } from 'preact/hooks';
import { libraryAddress, parseLibraryQuery } from '../../features/library/libraryQuery';
import { useOptionalRemoteControl } from '../../features/remote/RemoteControlProvider';
import { addLabel } from '../../features/room/roomWords';
import { Link, useNavigate } from '../../shared/router/components';
import { roomPath } from '../../shared/storage/reminder';
import type { LibraryRoomInput } from '../../shared/storage/stores';
import { Icon, type ICONS } from '../../shared/ui/icons';
import { LIBRARY_SEARCH_ID } from './shellCommands';
import { ROOM_MENU_EVENT } from '../../shared/desktop/pageCommands';

const TAB_NAMES: Record<string, string> = {
  discover: 'Discover',
  recent: 'Recent Rooms',
  favourites: 'Favourite Rooms',
  mine: 'My Rooms',
};

const iconButton =
  'flex h-8 w-8 items-center justify-center rounded-md opacity-80 hover:bg-white/10 hover:opacity-100 disabled:opacity-30 disabled:hover:bg-transparent';

function HeaderButton({
  label,
  icon,
  onClick,
  pressed,
}: {
  label: string;
  icon: keyof typeof ICONS;
  onClick(event: MouseEvent): void;
  pressed?: boolean;
}) {
  return (
    <button
      type="button"
      class={`${iconButton} ${pressed ? 'text-[var(--theme-accent)]' : ''}`}
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      onClick={onClick}
    >
      <Icon name={icon} />
    </button>
  );
}

function LibrarySearch({ search }: { search: string }) {
  const navigate = useNavigate();
  const query = parseLibraryQuery(new URLSearchParams(search));
  const [text, setText] = useState(query.q);
  useEffect(() => setText(query.q), [query.q]);
  const apply = (q: string) => navigate(libraryAddress({ ...query, q: q.trim() }));
  return (
    <label class="relative flex w-64 items-center">
      <span class="pointer-events-none absolute left-2.5 opacity-50">
        <Icon name="search" size={14} />
      </span>
      <input
        id={LIBRARY_SEARCH_ID}
        type="search"
        value={text}
        placeholder={query.tab === 'discover' ? 'Search public rooms' : 'Filter rooms'}
        aria-label={query.tab === 'discover' ? 'Search public rooms' : 'Filter rooms'}
        class="h-8 w-full rounded-md border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] pl-8 pr-2 text-sm outline-none focus:border-violet-400"
        onInput={(event) => {
          const value = event.currentTarget.value;
          setText(value);
          if (value === '') apply('');
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            apply(text);
          } else if (event.key === 'Escape') {
            event.preventDefault();
            setText('');
            apply('');
          }
        }}
      />
    </label>
  );
}

const TYPE_FILTERS = [
  { type: null, label: 'All' },
  { type: 'music', label: 'Music' },
  { type: 'watch', label: 'Watch' },
] as const;

function LibraryHeader({ search }: { search: string }) {
  const query = parseLibraryQuery(new URLSearchParams(search));
  return (
    <>
      <h1 class="truncate text-[0.95rem] font-semibold">{TAB_NAMES[query.tab] ?? 'Discover'}</h1>
      <div class="desktop-drag min-w-4 flex-1 self-stretch" />
      <div
        class="flex rounded-md border border-[var(--theme-border)] p-0.5 text-xs"
        role="group"
        aria-label="Room type"
      >
        {TYPE_FILTERS.map((filter) => (
          <Link
            key={filter.label}
            to={libraryAddress({ ...query, type: filter.type })}
            aria-current={query.type === filter.type ? 'true' : undefined}
            class={`rounded px-2.5 py-1 ${query.type === filter.type ? 'bg-violet-500/30 font-medium' : 'opacity-70 hover:opacity-100'}`}
          >
            {filter.label}
          </Link>
        ))}
      </div>
      <LibrarySearch search={search} />
      <Link
        to="/rooms/create"
        class="flex h-8 items-center gap-1.5 rounded-md bg-violet-600 px-3 text-sm font-medium text-white hover:bg-violet-500"
      >
        <Icon name="plus" size={14} />
        New Room
      </Link>
    </>
  );
}

interface RoomHeaderProps {
  room: LibraryRoomInput;
  pathname: string;
  search: string;
  favourite: boolean;
  onFavourite(): void;
}

function RoomHeader({ room, pathname, search, favourite, onFavourite }: RoomHeaderProps) {
  const navigate = useNavigate();
  const base = roomPath(room.id);
  const adding = pathname.replace(/\/+$/, '').endsWith('/add');
  const raise = (menu: 'share' | 'more') => (event: MouseEvent) =>
    window.dispatchEvent(new CustomEvent(ROOM_MENU_EVENT, { detail: { menu, anchor: event.currentTarget } }));
  return (
    <>
      <h1 class="truncate text-[0.95rem] font-semibold">{room.name}</h1>
      <HeaderButton
        label={favourite ? 'Remove from Favourites' : 'Add to Favourites'}
        icon="favourite"
        pressed={favourite}
        onClick={onFavourite}
      />
      <div class="desktop-drag min-w-4 flex-1 self-stretch" />
      <button
        type="button"
        class={`flex h-8 items-center gap-1.5 rounded-md px-3 text-sm font-medium ${adding ? 'bg-violet-500/30' : 'bg-violet-600 text-white hover:bg-violet-500'}`}
        aria-pressed={adding}
        onClick={() => navigate(adding ? base + search : `${base}/add${search}`)}
      >
        <Icon name="plus" size={14} />
        {addLabel(room.roomType)}
      </button>
      <HeaderButton label="Share Room" icon="share" onClick={raise('share')} />
      <HeaderButton label="More room actions" icon="more" onClick={raise('more')} />
    </>
  );
}

export const REMOTE_BADGE_TITLE = 'A paired remote is controlling Quib. Click to manage it.';

/** Shown while a paired phone controls this device; it pulses anew at each of its commands. */
function RemoteBadge({ onOpen }: { onOpen(): void }) {
  const control = useOptionalRemoteControl();
  if (!control?.remote.enabled || !control.remote.paired) return null;
  return (
    <button
      key={control.lastControlAt}
      type="button"
      class={`flex h-7 items-center gap-1.5 rounded-full border border-violet-400/50 bg-violet-500/15 px-2.5 text-xs font-medium text-[var(--theme-accent)] ${control.lastControlAt > 0 ? 'remote-badge-pulse' : ''}`}
      title={REMOTE_BADGE_TITLE}
      data-remote-badge
      onClick={onOpen}
    >
      <span class="h-1.5 w-1.5 rounded-full bg-violet-300" aria-hidden="true" />
      Remote
    </button>
  );
}

interface ShellHeaderProps {
  pathname: string;
  search: string;
  room: LibraryRoomInput | null;
  favourite: boolean;
  onFavourite(): void;
  onRemote(): void;
}

/** The header's page part: history moves, then what the shown page offers. */
export function ShellHeader({ pathname, search, room, favourite, onFavourite, onRemote }: ShellHeaderProps) {
  const navigate = useNavigate();
  return (
    <>
      <div class="flex items-center">
        <HeaderButton label="Back" icon="back" onClick={() => navigate(-1)} />
        <HeaderButton label="Forward" icon="forward" onClick={() => navigate(1)} />
      </div>
      {pathname === '/library' ? <LibraryHeader search={search} /> : null}
      {room ? (
        <RoomHeader room={room} pathname={pathname} search={search} favourite={favourite} onFavourite={onFavourite} />
      ) : null}
      {pathname !== '/library' && !room ? <div class="desktop-drag flex-1 self-stretch" /> : null}
      <RemoteBadge onOpen={onRemote} />
    </>
  );
}
