import type { RoomType } from '../../../shared/api/records';
import { roomTypeFilter } from '../roomWords';

export const EXPLORE_PAGE_SIZE = 12;
const FROM_MAX = 2_147_483_638;
const QUERY_MAX = 100;

export interface ExploreSearch {
  q: string;
  roomType: RoomType | null;
  live: boolean;
  from: number;
}

export function parseExploreSearch(search: URLSearchParams): ExploreSearch {
  const rawFrom = search.get('from') ?? '';
  const number = /^\d+$/.test(rawFrom) ? Number(rawFrom) : NaN;
  const from = Number.isSafeInteger(number) && number <= FROM_MAX ? number - (number % EXPLORE_PAGE_SIZE) : 0;
  const type = search.get('type');
  return {
    q: (search.get('q') ?? '').trim().slice(0, QUERY_MAX),
    roomType: roomTypeFilter(type) ?? null,
    live: search.get('live') === 'true',
    from,
  };
}

export function exploreAddress({ q, roomType, live, from }: ExploreSearch): string {
  const query = new URLSearchParams();
  if (roomType) query.set('type', roomType.toLowerCase());
  if (q) query.set('q', q);
  if (live) query.set('live', 'true');
  if (from > 0) query.set('from', String(from));
  const text = query.toString();
  return text ? `/rooms/explore?${text}` : '/rooms/explore';
}

/** The first room of the last page, for a `from` past the end; null while `from` is on a page. */
export function lastPageFrom(from: number, total: number): number | null {
  if (from === 0 || from < total) return null;
  return Math.max(0, Math.ceil(total / EXPLORE_PAGE_SIZE) - 1) * EXPLORE_PAGE_SIZE;
}

export const sameSearch = (a: ExploreSearch, b: ExploreSearch) =>
  a.q === b.q && a.roomType === b.roomType && a.live === b.live && a.from === b.from;
