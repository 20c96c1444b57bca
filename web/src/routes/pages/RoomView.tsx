import { useRouteData } from '../../router/components';
import type { RoomRouteData } from './room';

/** The desktop room view; its queue, player and panels come with the room work. */
export default function RoomView({ panel }: { panel: string }) {
  const data = useRouteData<RoomRouteData>();
  return (
    <main class="p-6" data-page="room" data-room-id={data?.room.id} data-panel={panel}>
      <h1 class="text-2xl font-semibold">{data?.room.name}</h1>
      <p class="mt-2 text-sm opacity-70">{data ? `${data.items.length} in the queue` : ''}</p>
    </main>
  );
}
