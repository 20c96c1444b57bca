import { callOptions } from '../../../shared/api/endpoints';
import { roomTypeFilter } from '../../../features/room/roomWords';
import { throwIfRateLimited } from '../../../shared/api/messages';
import type { RoomListEntry } from '../../../shared/api/records';
import { api, fetchStats } from '../../../shared/api/service';
import { useRouteData } from '../../../shared/router/components';
import type { LoaderArgs } from '../../../shared/router/types';
import { LibraryPage } from '../../../features/library/LibraryPage';
import { parseLibraryQuery, type LibraryQuery } from '../../../features/library/libraryQuery';

export {
  LIBRARY_TABS,
  LIBRARY_QUERY_MAX,
  libraryAddress,
  parseLibraryQuery,
} from '../../../features/library/libraryQuery';
export type { LibraryQuery, LibraryTab, LibraryType } from '../../../features/library/libraryQuery';

export const LIBRARY_ROOMS_ERROR = 'Rooms could not be loaded. Try again in a moment.';

export interface LibraryData extends LibraryQuery {
  rooms: RoomListEntry[];
  publicTotal?: number;
  roomTotal?: number;
  error?: string;
}

export async function clientLoader({ request }: LoaderArgs): Promise<LibraryData> {
  const query = parseLibraryQuery(new URL(request.url).searchParams);
  if (query.tab !== 'discover') return { ...query, rooms: [] };
  const roomType = roomTypeFilter(query.type);
  const signal = request.signal;
  const $search = { from: 0, to: 49, ...(query.q && { q: query.q }), ...(roomType && { roomType }) };
  const [[roomsError, list], [statsError, stats]] = await Promise.all([
    api.v3.get('/rooms/public', { $search }, { ...callOptions.listLoader, signal }),
    fetchStats(roomType, signal),
  ]);
  throwIfRateLimited(roomsError, statsError);
  const data: LibraryData = { ...query, rooms: list?.rooms ?? [] };
  if (list) data.publicTotal = list.total;
  if (stats) data.roomTotal = stats.totalRooms;
  if (roomsError) data.error = LIBRARY_ROOMS_ERROR;
  return data;
}

export default function Library() {
  return <LibraryPage data={useRouteData<LibraryData | undefined>()} />;
}
