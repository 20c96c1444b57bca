import { lazy, Suspense } from 'preact/compat';
import { useEffect, useState } from 'preact/hooks';
import type { RoomListEntry } from '../../../shared/api/records';
import { HomePage } from '../../../features/room/directory/HomePage';
import { homeAction, homeShouldRevalidate } from '../../../features/room/directory/homeRoute';
import { Link, useRouter } from '../../../shared/router/components';
import type { RouteModule } from '../../../shared/router/types';
import { writeRoomTab, type RoomTab } from '../../../shared/storage/cookies';
import { roomPath } from '../../../shared/storage/reminder';
import { titled } from './meta';

interface RoomLists {
  publicRooms: RoomListEntry[];
  recentRooms: RoomListEntry[];
  tab: RoomTab;
}

/** The public and recent music rooms; the tab the user picks is kept for the next visit. */
export function HomeRoomLists() {
  const router = useRouter();
  const [lists, setLists] = useState<RoomLists | null>(null);
  const [tab, setTab] = useState<RoomTab | null>(null);
  useEffect(() => {
    const fetcher = router.createFetcher();
    void fetcher
      .load('/resources/rooms')
      .then(() => setLists((fetcher.getSnapshot().data as RoomLists | undefined) ?? null))
      .finally(() => fetcher.dispose());
  }, [router]);
  if (!lists) return null;
  const shown = tab ?? lists.tab;
  const rooms = shown === 'recent' ? lists.recentRooms : lists.publicRooms;
  const pick = (next: RoomTab) => {
    writeRoomTab('music', next);
    setTab(next);
  };
  return (
    <section aria-label="Rooms" data-room-lists={shown}>
      <div role="tablist" class="flex gap-1 border-b border-white/10">
        {(['public', 'recent'] as const).map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={shown === name}
            class={`-mb-px border-b-2 px-3 py-2 text-sm ${shown === name ? 'border-violet-400 font-semibold' : 'border-transparent opacity-70 hover:opacity-100'}`}
            onClick={() => pick(name)}
          >
            {name === 'public' ? 'Public' : 'Recent'}
          </button>
        ))}
      </div>
      {rooms.length === 0 ? (
        <p class="py-6 text-sm opacity-70">
          {shown === 'recent' ? 'Rooms you join will appear here.' : 'No public rooms are playing right now.'}
        </p>
      ) : (
        <ul class="mt-2 divide-y divide-white/5">
          {rooms.map((room) => (
            <li key={room.id} class="flex items-center justify-between gap-3 py-2">
              <Link to={roomPath(room.id)} class="min-w-0 truncate font-medium hover:underline">
                {room.name}
              </Link>
              <span class="shrink-0 text-xs opacity-60">
                {room.listenerCount > 0 ? `${room.listenerCount} listening` : `${room.playlistItemCount} in queue`}
              </span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

// The home page and the two settings pages share one module, as they share their forms.

export const home: RouteModule = {
  default: () => (
    <HomePage>
      <HomeRoomLists />
    </HomePage>
  ),
  clientAction: homeAction,
  meta: titled('Quib | Shared Music Queue & Listening Rooms'),
  shouldRevalidate: homeShouldRevalidate,
};

const HomeSettings = lazy(() => import('../../../features/settings/HomeSettings'));

const homeWithSettings = (tab: 'general' | 'agents') =>
  function HomeWithSettings() {
    return (
      <HomePage>
        <HomeRoomLists />
        <Suspense fallback={null}>
          <HomeSettings tab={tab} />
        </Suspense>
      </HomePage>
    );
  };

export const agents: RouteModule = {
  default: homeWithSettings('agents'),
  clientAction: homeAction,
  meta: titled('AI agent access | Quib', 'noindex, follow'),
  shouldRevalidate: homeShouldRevalidate,
};

export const device: RouteModule = {
  default: homeWithSettings('general'),
  clientAction: homeAction,
  meta: titled('Personal settings | Quib', 'noindex, follow'),
  shouldRevalidate: homeShouldRevalidate,
};
