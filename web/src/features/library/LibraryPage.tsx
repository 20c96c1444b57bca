import { useEffect, useState } from 'preact/hooks';
import type { RoomListEntry } from '../../shared/api/records';
import { Link } from '../../shared/router/components';
import { roomPath } from '../../shared/storage/reminder';
import { useRoomLibraryStore } from '../../shared/storage/stores';
import { isWatchRoom, roomTypeFilter } from '../room/roomWords';
import { libraryAddress } from './libraryQuery';
import { fromEntry, fromSaved, RowList, type Row } from './RoomRows';
import { nowPlayingText, useRowPlaybacks } from './rowPlaybacks';
import { discoverCountLine, savedCountLine, savedRooms, splitLive, type SavedTab } from './rows';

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
            to={libraryAddress({ tab: key, q, type })}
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
            href={libraryAddress({ tab, q, type })}
            class="underline"
            onClick={(event) => (event.preventDefault(), location.assign(libraryAddress({ tab, q, type })))}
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
