import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { RoomListEntry } from '../../shared/api/records';
import { Link } from '../../shared/router/components';
import { roomPath } from '../../shared/storage/reminder';
import { useRoomLibraryStore, type LibraryRoom } from '../../shared/storage/stores';
import { usePlaybackStore } from '../playback/store';
import { useRoomPreviewStore } from '../playback/preview';
import { isWatchRoom } from '../room/roomWords';
import { nowPlayingText, type RowPlayback } from './rowPlaybacks';
import { LIBRARY_ROW_REM, lastVisited, libraryRows, renderedRows, type RowRange } from './rows';

// The library's room list: one row per room on a shared grid, only the rows near the window drawn.

export interface Row {
  id: string;
  name: string;
  roomType: 'MUSIC' | 'WATCH';
  nowPlaying: string | null;
  listeners?: number;
  queue?: number;
  visitedAt?: number;
  admin: boolean;
}

export const fromEntry = (room: RoomListEntry, admin: boolean): Row => ({
  id: room.id,
  name: room.name,
  roomType: room.roomType,
  nowPlaying: room.currentPlaylistItem ? room.currentPlaylistItem.title : null,
  listeners: room.listenerCount,
  queue: room.playlistItemCount,
  admin,
});
export const fromSaved = (room: LibraryRoom): Row => ({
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

export function RowList({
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
