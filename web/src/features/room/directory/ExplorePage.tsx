import { useEffect, useState } from 'preact/hooks';
import type { RoomListEntry } from '../../../shared/api/records';
import { Form, Link, useRouteData } from '../../../shared/router/components';
import { EXPLORE_PAGE_SIZE, exploreAddress } from './explore';
import type { ExploreData, ExplorePage as Page } from './exploreRoute';
import { fieldClass, PageColumn, quietButtonClass } from './ui';
import { isWatchRoom } from '../roomWords';
import { roomPath } from '../../../shared/storage/reminder';

const count = new Intl.NumberFormat('en-US');
const plural = (n: number, one: string, many: string) => `${count.format(n)} ${n === 1 ? one : many}`;

function usePage(page: ExploreData['page'] | undefined): Page | null {
  const [shown, setShown] = useState<Page | null>(page && !(page instanceof Promise) ? page : null);
  useEffect(() => {
    if (!page) return;
    if (!(page instanceof Promise)) return setShown(page);
    // A new search on this page keeps the list it shows until the new one arrives.
    let live = true;
    void page.then((answer) => {
      if (live && !(answer instanceof Response)) setShown(answer);
    });
    return () => {
      live = false;
    };
  }, [page]);
  return shown;
}

function RoomRow({ room }: { room: RoomListEntry }) {
  const watch = isWatchRoom(room.roomType);
  return (
    <li class="flex items-center gap-3 rounded-lg px-3 py-2 hover:bg-[var(--theme-bg-hover)]">
      <Link to={roomPath(room.id)} prefetch="intent" class="min-w-0 flex-1">
        <span class="block truncate font-medium">{room.name}</span>
        <span class="block truncate text-xs opacity-70">
          {room.currentPlaylistItem ? room.currentPlaylistItem.title : 'Nothing playing'}
        </span>
      </Link>
      <span class="w-28 text-right text-xs opacity-70">
        {room.listenerCount > 0
          ? plural(room.listenerCount, watch ? 'watching' : 'listening', watch ? 'watching' : 'listening')
          : '—'}
      </span>
      <span class="w-20 text-right text-xs opacity-70">
        {plural(room.playlistItemCount, watch ? 'video' : 'song', watch ? 'videos' : 'songs')}
      </span>
    </li>
  );
}

export function ExplorePage() {
  const data = useRouteData<ExploreData | undefined>();
  const page = usePage(data?.page);
  const search = data?.search ?? { q: '', roomType: null, live: false, from: 0 };
  const last = page ? search.from + page.rooms.length : 0;
  return (
    <PageColumn page="Explore rooms" title="Explore rooms" lead="Public rooms anyone can join.">
      <Form method="get" action="/rooms/explore" class="flex flex-wrap items-center gap-2" role="search">
        <input
          name="q"
          type="search"
          class={`${fieldClass} max-w-xs`}
          placeholder="Search rooms"
          defaultValue={search.q}
          maxLength={100}
          aria-label="Search rooms"
        />
        <select
          name="type"
          class={fieldClass.replace('w-full', 'w-auto')}
          aria-label="Room type"
          value={search.roomType?.toLowerCase() ?? ''}
        >
          <option value="">All rooms</option>
          <option value="music">Music</option>
          <option value="watch">Watch</option>
        </select>
        <label class="flex items-center gap-2 text-sm">
          <input type="checkbox" name="live" value="true" checked={search.live} class="accent-violet-500" /> Live now
        </label>
        <button type="submit" class={quietButtonClass}>
          Search
        </button>
      </Form>
      {!page ? (
        <p role="status" class="text-sm opacity-70">
          Loading rooms…
        </p>
      ) : page.error ? (
        <p role="alert" class="text-sm">
          {page.error}
        </p>
      ) : page.rooms.length === 0 ? (
        <div class="py-10 text-center">
          <p class="font-medium">No matching rooms</p>
          <p class="text-sm opacity-70">Try another name or room type.</p>
        </div>
      ) : (
        <>
          <p class="text-xs opacity-70" data-range={`${search.from}-${last - 1}`}>
            Rooms {count.format(search.from + 1)}–{count.format(last)} of {count.format(page.total)}
          </p>
          <ul class="divide-y divide-[var(--theme-border)]">
            {page.rooms.map((room) => (
              <RoomRow key={room.id} room={room} />
            ))}
          </ul>
          <nav class="flex justify-between" aria-label="Pages">
            {search.from > 0 ? (
              <Link
                to={exploreAddress({ ...search, from: Math.max(0, search.from - EXPLORE_PAGE_SIZE) })}
                class={quietButtonClass}
              >
                ← Previous
              </Link>
            ) : (
              <span />
            )}
            {last < page.total && (
              <Link to={exploreAddress({ ...search, from: search.from + EXPLORE_PAGE_SIZE })} class={quietButtonClass}>
                Next →
              </Link>
            )}
          </nav>
        </>
      )}
    </PageColumn>
  );
}
