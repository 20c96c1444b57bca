import { useEffect, useState } from 'preact/hooks';
import type { RoomListEntry } from '../../api/records';
import { Link, useRouter } from '../../router/components';
import type { RouteModule } from '../../router/types';
import { writeRoomTab, type RoomTab } from '../../storage/cookies';
import { roomPath } from '../../storage/reminder';
import { Placeholder, titled } from './Placeholder';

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
    <section aria-label="Rooms" class="mt-6" data-room-lists={shown}>
      <div role="tablist" class="flex gap-2">
        {(['public', 'recent'] as const).map((name) => (
          <button key={name} type="button" role="tab" aria-selected={shown === name} class="rounded border px-3" onClick={() => pick(name)}>
            {name === 'public' ? 'Public' : 'Recent'}
          </button>
        ))}
      </div>
      <ul class="mt-3">
        {rooms.map((room) => (
          <li key={room.id}>
            <Link to={roomPath(room.id)}>{room.name}</Link>
          </li>
        ))}
      </ul>
    </section>
  );
}

// The home page and the two settings pages share one module, as they share their forms.

export const home: RouteModule = {
  default: () => (
    <Placeholder title="Quib">
      <HomeRoomLists />
    </Placeholder>
  ),
  meta: titled('Quib | Shared Music Queue & Listening Rooms'),
};

export const agents: RouteModule = {
  default: () => <Placeholder title="AI agent access" />,
  meta: titled('AI agent access | Quib', 'noindex, follow'),
};

export const device: RouteModule = {
  default: () => <Placeholder title="Personal settings" />,
  meta: titled('Personal settings | Quib', 'noindex, follow'),
};
