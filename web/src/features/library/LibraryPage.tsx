import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { RoomListEntry } from '../../shared/api/records';
import { serviceClock } from '../playback/clock';
import { usePlaybackStore } from '../playback/store';
import { useRoomPreviewStore } from '../playback/preview';
import type { PlaybackState } from '../../shared/api/records';
import { formatDuration } from '../add/links';
import { Link, useRouter } from '../../shared/router/components';
import { useRoomLibraryStore, type LibraryRoom } from '../../shared/storage/stores';
import {
  discoverCountLine,
  LIBRARY_ROW_REM,
  lastVisited,
  libraryRows,
  renderedRows,
  savedCountLine,
  savedRooms,
  splitLive,
  type RowRange,
  type SavedTab,
} from './rows';
import { isWatchRoom, roomTypeFilter } from '../room/roomWords';
import { roomPath } from '../../shared/storage/reminder';

export interface LibraryViewData {
  tab: 'discover' | SavedTab;
  q: string;
  type: 'music' | 'watch' | null;
  rooms: RoomListEntry[];
  publicTotal?: number;
  roomTotal?: number;
  error?: string;
}

const TABS = {
  discover: { title: 'Discover', description: null, empty: 'No public rooms match right now.' },
  recent: {
    title: 'Recent Rooms',
    description: 'Rooms you have joined on this device, newest first.',
    empty: 'Rooms you join will appear here.',
  },
  favourites: {
    title: 'Favourite Rooms',
    description: 'Rooms you’ve saved with the heart.',
    empty: 'Use the heart on any room to keep it here.',
  },
  mine: {
    title: 'My Rooms',
    description: 'Rooms where you are signed in as an administrator.',
    empty: 'Create a room, or sign in as admin from Room Settings.',
  },
} as const;

interface Row {
  id: string;
  name: string;
  roomType: 'MUSIC' | 'WATCH';
  nowPlaying: string | null;
  listeners?: number;
  queue?: number;
  visitedAt?: number;
  admin: boolean;
}

const fromEntry = (room: RoomListEntry, admin: boolean): Row => ({
  id: room.id,
  name: room.name,
  roomType: room.roomType,
  nowPlaying: room.currentPlaylistItem ? room.currentPlaylistItem.title : null,
  listeners: room.listenerCount,
  queue: room.playlistItemCount,
  admin,
});
const fromSaved = (room: LibraryRoom): Row => ({
  id: room.id,
  name: room.name,
  roomType: room.roomType,
  nowPlaying: null,
  visitedAt: room.visitedAt,
  admin: room.admin,
});

// The head row and every row lay out their cells on one grid. The actions column has a fixed width
// (three buttons at most): its head takes no room, so a column sized by content would differ.
const ROW_GRID = 'grid grid-cols-[minmax(0,2fr)_minmax(0,2fr)_7rem_6rem_5.75rem] gap-3';
const ACTION_BUTTON = 'flex h-7 w-7 items-center justify-center rounded hover:bg-white/10';

export const PLAYBACKS_DELAY_MS = 120;
export const PLAYBACKS_REFRESH_MS = 60_000;

/** A room's playback as this page received it: `receivedAt` is the page-clock time of the answer. */
type RowPlayback = PlaybackState & { receivedAt: number };

/** What plays in rooms whose list answer named nothing: loaded shortly after the set changes, then every minute. */
function useRowPlaybacks(ids: string[]): Record<string, RowPlayback | null> {
  const router = useRouter();
  const key = [...new Set(ids)].sort().join(',');
  const [states, setStates] = useState<Record<string, RowPlayback | null>>({});
  useEffect(() => {
    if (!key) return;
    const fetcher = router.createFetcher();
    let live = true;
    const load = async (fresh: boolean) => {
      await fetcher.load(`/resources/playbacks?ids=${encodeURIComponent(key)}${fresh ? '&fresh=1' : ''}`);
      const answer = fetcher.getSnapshot().data as { states?: Record<string, PlaybackState | null> } | undefined;
      if (!live || !answer?.states) return;
      const receivedAt = Date.now();
      setStates((current) => {
        let changed = false;
        const next = { ...current };
        for (const [id, state] of Object.entries(answer.states!)) {
          const before = current[id];
          // Only a new item or a new playing flag replaces an entry, so rows do not re-render for nothing.
          if (
            !before ||
            !state ||
            before.currentPlaylistItem?.id !== state.currentPlaylistItem?.id ||
            before.isPlaying !== state.isPlaying
          ) {
            next[id] = state && { ...state, receivedAt };
            changed = true;
          }
        }
        return changed ? next : current;
      });
    };
    const first = setTimeout(() => void load(false), PLAYBACKS_DELAY_MS);
    const every = setInterval(() => void load(true), PLAYBACKS_REFRESH_MS);
    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(every);
      fetcher.dispose();
    };
  }, [key, router]);
  return states;
}

export function nowPlayingText(state: RowPlayback | null | undefined, now: number): string | null {
  const item = state?.currentPlaylistItem;
  if (!item) return null;
  if (!state!.isPlaying) return item.title;
  // The service's time of the state on the page's clock; the answer's arrival while that offset is unknown.
  const received = serviceClock.offset() === null ? state!.receivedAt : serviceClock.toPage(state!.serverTimeMs);
  const at = Math.min(state!.positionMs + Math.max(0, now - received), item.duration * 1000 || Infinity);
  return `${item.title} · ${formatDuration(at / 1000)}`;
}

function useRootFontSize() {
  const [size] = useState(() => parseFloat(getComputedStyle(document.documentElement).fontSize) || 16);
  return size;
}

/** The rows near the window, measured before the first paint and on every scroll and resize. */
function useVirtualRows(count: number, list: { current: HTMLElement | null }, rowHeight: number): RowRange | null {
  const [range, setRange] = useState<RowRange | null>(null);
  useLayoutEffect(() => {
    const measure = () => {
      const element = list.current;
      if (!element) return;
      const top = element.getBoundingClientRect().top;
      setRange((previous) => {
        const next = libraryRows(count, top, window.innerHeight, rowHeight, previous);
        return previous && previous.start === next.start && previous.end === next.end ? previous : next;
      });
    };
    measure();
    window.addEventListener('scroll', measure, { passive: true, capture: true });
    window.addEventListener('resize', measure);
    return () => {
      window.removeEventListener('scroll', measure, { capture: true });
      window.removeEventListener('resize', measure);
    };
  }, [count, rowHeight, list]);
  return range;
}

function RowView({
  row,
  saved,
  previewing,
  canPreview,
}: {
  row: Row;
  saved: boolean;
  previewing: boolean;
  canPreview: boolean;
}) {
  const library = useRoomLibraryStore();
  const favourite = library.rooms.some((room) => room.id === row.id && room.favourite);
  const preview = useRoomPreviewStore();
  const [menu, setMenu] = useState(false);
  const watch = isWatchRoom(row.roomType);
  const togglePreview = () =>
    previewing ? preview.close() : preview.open({ id: row.id, name: row.name, roomType: row.roomType });
  return (
    <div class={`${ROW_GRID} h-full items-center border-b border-white/5 px-3 text-sm`} role="row">
      <div class="flex min-w-0 items-center gap-2" role="cell">
        <Link
          to={roomPath(row.id)}
          prefetch="intent"
          class="truncate font-medium hover:underline"
          onKeyDown={(event: KeyboardEvent) => {
            if (event.key === ' ' && canPreview) {
              event.preventDefault();
              togglePreview();
            }
          }}
        >
          {row.name}
        </Link>
        {row.admin && <span class="rounded bg-violet-500/20 px-1.5 text-[10px] font-semibold uppercase">Admin</span>}
      </div>
      <div class="truncate opacity-70" role="cell">
        {row.nowPlaying ?? '—'}
      </div>
      {saved ? (
        <div class="col-span-2 text-right opacity-70" role="cell">
          {lastVisited(row.visitedAt ?? 0, Date.now(), navigator.language)}
        </div>
      ) : (
        <>
          <div class="text-right opacity-70" role="cell">
            {row.listeners ? `${row.listeners.toLocaleString('en-US')} ${watch ? 'watching' : 'listening'}` : '—'}
          </div>
          <div class="text-right opacity-70" role="cell">
            {`${(row.queue ?? 0).toLocaleString('en-US')} ${watch ? (row.queue === 1 ? 'video' : 'videos') : row.queue === 1 ? 'song' : 'songs'}`}
          </div>
        </>
      )}
      <div class="relative flex items-center justify-end gap-1" role="cell">
        {canPreview && (
          <button
            type="button"
            class={ACTION_BUTTON}
            aria-label={previewing ? `Stop previewing ${row.name}` : `Preview ${row.name}`}
            title={previewing ? 'Stop preview' : 'Preview without joining (Space)'}
            onClick={togglePreview}
          >
            {previewing ? '■' : '▶'}
          </button>
        )}
        <button
          type="button"
          class={`${ACTION_BUTTON} ${favourite ? 'text-pink-400' : 'opacity-70'}`}
          aria-label={`${favourite ? 'Unfavourite' : 'Favourite'} ${row.name}`}
          title={favourite ? 'Remove from Favourites' : 'Add to Favourites'}
          onClick={() => library.toggleFavourite({ id: row.id, name: row.name, roomType: row.roomType })}
        >
          {favourite ? '♥' : '♡'}
        </button>
        {saved && (
          <>
            <button
              type="button"
              class={ACTION_BUTTON}
              aria-label={`More options for ${row.name}`}
              aria-haspopup="menu"
              onClick={() => setMenu(!menu)}
            >
              ⋯
            </button>
            {menu && (
              <div
                role="menu"
                class="absolute right-0 top-8 z-10 rounded-lg border border-white/10 bg-[#1e1330] p-1 text-white shadow-lg"
              >
                <button
                  type="button"
                  role="menuitem"
                  class="block w-full whitespace-nowrap rounded px-3 py-1.5 text-left hover:bg-white/10"
                  onClick={() => {
                    setMenu(false);
                    library.forget(row.id);
                  }}
                >
                  Remove from Library
                </button>
              </div>
            )}
          </>
        )}
      </div>
    </div>
  );
}

function RowList({
  rows,
  saved,
  playbacks,
  onRendered,
}: {
  rows: Row[];
  saved: boolean;
  playbacks: Record<string, RowPlayback | null>;
  onRendered(ids: string): void;
}) {
  const list = useRef<HTMLDivElement>(null);
  const rowHeight = useRootFontSize() * LIBRARY_ROW_REM;
  const range = useVirtualRows(rows.length, list, rowHeight);
  const previewId = useRoomPreviewStore((s) => s.room?.id ?? null);
  const roomPlays = usePlaybackStore((s) => s.currentPlaylistItem !== null);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const [desktop] = useState(() => document.documentElement.dataset.shell === 'desktop');
  const focusedIndex = focusedId === null ? -1 : rows.findIndex((row) => row.id === focusedId);
  const shownIndexes = renderedRows(range, rows.length, focusedIndex < 0 ? null : focusedIndex, desktop);
  const shown = shownIndexes.map((index) => rows[index]!);
  const rowOf = (target: EventTarget | null) =>
    target instanceof Element ? (target.closest<HTMLElement>('[data-row-id]')?.dataset.rowId ?? null) : null;
  const unnamed = shown
    .filter((row) => row.nowPlaying === null)
    .map((row) => row.id)
    .join(',');
  useEffect(() => onRendered(unnamed), [unnamed, onRendered]);
  useEffect(() => () => onRendered(''), [onRendered]);
  const now = Date.now();
  return (
    <div role="table" aria-label="Rooms" aria-rowcount={rows.length}>
      <div
        class={`${ROW_GRID} border-b border-white/10 px-3 pb-2 text-xs font-semibold uppercase tracking-wide opacity-60`}
        role="row"
      >
        <span role="columnheader">Room</span>
        <span role="columnheader">Now Playing</span>
        {saved ? (
          <span role="columnheader" class="col-span-2 text-right">
            Last visited
          </span>
        ) : (
          <>
            <span role="columnheader" class="text-right">
              Live
            </span>
            <span role="columnheader" class="text-right">
              Queue
            </span>
          </>
        )}
        <span role="columnheader" class="sr-only">
          Actions
        </span>
      </div>
      <div
        ref={list}
        class="relative"
        style={{ height: `${rows.length * rowHeight}px` }}
        onFocusIn={(event: FocusEvent) => setFocusedId(rowOf(event.target))}
        onFocusOut={(event: FocusEvent) => {
          if (!(event.relatedTarget instanceof Node && list.current?.contains(event.relatedTarget))) setFocusedId(null);
        }}
      >
        {shown.map((row, index) => (
          <div
            key={row.id}
            data-row-id={row.id}
            class="absolute inset-x-0"
            style={{ top: `${shownIndexes[index]! * rowHeight}px`, height: `${rowHeight}px` }}
          >
            <RowView
              row={row.nowPlaying === null ? { ...row, nowPlaying: nowPlayingText(playbacks[row.id], now) } : row}
              saved={saved}
              previewing={previewId === row.id}
              canPreview={!roomPlays}
            />
          </div>
        ))}
      </div>
    </div>
  );
}

function tabAddress(tab: string, q: string, type: string | null) {
  let address = `/library?tab=${tab}`;
  if (q) address += `&q=${encodeURIComponent(q)}`;
  if (type) address += `&type=${type}`;
  return address;
}

export function LibraryPage({ data }: { data: LibraryViewData | undefined }) {
  const tab = data?.tab ?? 'discover';
  const q = data?.q ?? '';
  const type = data?.type ?? null;
  const saved = tab !== 'discover';
  const [mounted, setMounted] = useState(false);
  useEffect(() => setMounted(true), []);
  const library = useRoomLibraryStore((s) => s.rooms);
  const adminIds = new Set(library.filter((room) => room.admin).map((room) => room.id));
  const roomType = roomTypeFilter(type);
  const discover = splitLive(data?.rooms ?? [], q);
  const [renderedIds, setRenderedIds] = useState('');
  const featuredIds = saved ? [] : discover.live.filter((room) => !room.currentPlaylistItem).map((room) => room.id);
  const playbacks = useRowPlaybacks([...featuredIds, ...(renderedIds ? renderedIds.split(',') : [])]);
  const now = Date.now();
  const rows: Row[] = saved
    ? mounted
      ? savedRooms(library, tab, roomType, q).map(fromSaved)
      : []
    : discover.rest.map((room) => fromEntry(room, adminIds.has(room.id)));
  const info = TABS[tab];
  const shownCount = saved ? rows.length : (data?.rooms.length ?? 0);
  const countLine = saved
    ? savedCountLine(rows.length)
    : discoverCountLine({ shown: shownCount, total: data?.publicTotal ?? shownCount, roomTotal: data?.roomTotal, q });
  const filtered = !!q || !!type;
  return (
    <main class="mx-auto w-full max-w-5xl px-6 py-8" data-page="Library">
      <nav class="flex gap-1 border-b border-white/10" aria-label="Library">
        {(Object.keys(TABS) as (keyof typeof TABS)[]).map((key) => (
          <Link
            key={key}
            to={tabAddress(key, q, type)}
            aria-current={key === tab ? 'page' : undefined}
            class={`-mb-px border-b-2 px-3 py-2 text-sm ${key === tab ? 'border-violet-400 font-semibold' : 'border-transparent opacity-70 hover:opacity-100'}`}
          >
            {TABS[key].title}
          </Link>
        ))}
      </nav>
      <header class="mt-6 flex flex-wrap items-end justify-between gap-3">
        <div>
          <h1 class="text-2xl font-semibold tracking-tight">{info.title}</h1>
          {info.description && <p class="mt-1 text-sm opacity-70">{info.description}</p>}
        </div>
        <form method="get" action="/library" class="flex gap-2" role="search">
          <input type="hidden" name="tab" value={tab} />
          <input
            type="search"
            name="q"
            defaultValue={q}
            maxLength={100}
            placeholder="Filter by name"
            aria-label="Filter rooms by name"
            class="rounded-lg border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] px-3 py-1.5 text-sm"
          />
          <select
            name="type"
            value={type ?? ''}
            aria-label="Room type"
            class="rounded-lg border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] px-2 py-1.5 text-sm"
          >
            <option value="">All</option>
            <option value="music">Music</option>
            <option value="watch">Watch</option>
          </select>
        </form>
      </header>
      {data?.error ? (
        <p role="alert" class="mt-6 text-sm">
          {data.error}{' '}
          <a
            href={tabAddress(tab, q, type)}
            class="underline"
            onClick={(event) => (event.preventDefault(), location.assign(tabAddress(tab, q, type)))}
          >
            Retry
          </a>
        </p>
      ) : (
        <>
          {discover.live.length > 0 && !saved && (
            <section class="mt-6" aria-label="Live now">
              <h2 class="mb-2 text-xs font-semibold uppercase tracking-wide opacity-60">Live now</h2>
              <div class="grid gap-3 sm:grid-cols-3">
                {discover.live.map((room) => (
                  <Link
                    key={room.id}
                    to={roomPath(room.id)}
                    prefetch="intent"
                    class="rounded-xl border border-white/10 bg-white/5 p-3 hover:bg-white/10"
                  >
                    <span class="block truncate font-medium">{room.name}</span>
                    <span class="block truncate text-xs opacity-70">
                      {room.currentPlaylistItem?.title ?? nowPlayingText(playbacks[room.id], now) ?? 'Nothing playing'}
                    </span>
                    <span class="mt-1 block text-xs text-[var(--theme-accent)]">
                      {room.listenerCount.toLocaleString('en-US')}{' '}
                      {isWatchRoom(room.roomType) ? 'watching' : 'listening'}
                    </span>
                  </Link>
                ))}
              </div>
            </section>
          )}
          <p class="mt-6 mb-2 text-xs opacity-70">{countLine}</p>
          {rows.length === 0 && discover.live.length === 0 ? (
            <div class="py-16 text-center">
              <p class="font-medium">{filtered ? 'No matching rooms' : 'Nothing here yet'}</p>
              <p class="mt-1 text-sm opacity-70">{filtered ? 'Try another name or room type.' : info.empty}</p>
              {saved && (
                <Link
                  to="/library?tab=discover"
                  class="mt-3 inline-block text-sm text-[var(--theme-accent)] hover:underline"
                >
                  Discover rooms →
                </Link>
              )}
            </div>
          ) : (
            rows.length > 0 && <RowList rows={rows} saved={saved} playbacks={playbacks} onRendered={setRenderedIds} />
          )}
        </>
      )}
    </main>
  );
}
