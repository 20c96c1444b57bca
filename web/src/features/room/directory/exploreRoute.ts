import { callOptions } from '../../../shared/api/endpoints';
import { findHTTPError } from '../../../shared/api/errors';
import type { RoomList } from '../../../shared/api/records';
import { api } from '../../../shared/api/service';
import type { LoaderArgs, ShouldRevalidateArgs } from '../../../shared/router/types';
import { redirect } from '../../../shared/router/values';
import {
  EXPLORE_PAGE_SIZE,
  exploreAddress,
  lastPageFrom,
  parseExploreSearch,
  sameSearch,
  type ExploreSearch,
} from './explore';
import { mappedError } from './serviceAnswers';

export const SHARE_MS = 5_000;

export interface ExplorePage {
  rooms: RoomList['rooms'];
  total: number;
  error?: string;
  /** The status a failed search answers with: the service's failure status, else 503. */
  status?: number;
  /** The headers of the service's failed answer (a rate limit's "Retry-After", say). */
  headers?: Record<string, string>;
}

export interface ExploreData {
  search: ExploreSearch;
  /** The page itself, or its answer still on the way (a first page opened from elsewhere). */
  page: ExplorePage | Promise<ExplorePage | Response>;
}

type Fetch = (search: ExploreSearch) => Promise<ExplorePage>;

async function fetchPage(search: ExploreSearch): Promise<ExplorePage> {
  const $search = {
    from: search.from,
    to: search.from + EXPLORE_PAGE_SIZE - 1,
    ...(search.q && { q: search.q }),
    ...(search.roomType && { roomType: search.roomType }),
    ...(search.live && { live: true }),
  };
  const [error, list] = await api.v3.get('/rooms/public', { $search }, callOptions.listLoader);
  if (!error) return { rooms: list.rooms, total: list.total };
  const text = mappedError(error, 'Rooms could not be loaded. Try again in a moment.').error;
  const failed = findHTTPError(error);
  if (!failed || failed.status < 400) return { rooms: [], total: 0, error: text, status: 503 };
  return {
    rooms: [],
    total: 0,
    error: text,
    status: failed.status,
    headers: Object.fromEntries([...failed.response.headers].map(([name, value]) => [name.toLowerCase(), value])),
  };
}

/** Identical searches within five seconds share one answer. */
export function createExploreCache(fetch: Fetch = fetchPage, now = () => Date.now()) {
  const kept = new Map<string, { at: number; answer: Promise<ExplorePage> }>();
  return (search: ExploreSearch): Promise<ExplorePage> => {
    const key = exploreAddress(search);
    const at = now();
    for (const [k, entry] of kept) if (at - entry.at >= SHARE_MS) kept.delete(k);
    const hit = kept.get(key);
    if (hit) return hit.answer;
    const answer = fetch(search);
    kept.set(key, { at, answer });
    return answer;
  };
}

const explorePages = createExploreCache();

const pastTheEnd = (search: ExploreSearch, page: ExplorePage): Response | null => {
  const last = page.error ? null : lastPageFrom(search.from, page.total);
  return last === null ? null : redirect(exploreAddress({ ...search, from: last }));
};

export async function exploreLoader(
  { request, reason }: LoaderArgs,
  pages = explorePages,
): Promise<ExploreData | Response> {
  const search = parseExploreSearch(new URL(request.url).searchParams);
  const answer = pages(search);
  if (search.from === 0 && (reason === 'navigation' || reason === 'prefetch')) {
    return { search, page: answer };
  }
  const page = await answer;
  const moved = pastTheEnd(search, page);
  return moved ?? { search, page };
}

export function exploreShouldRevalidate({
  currentUrl,
  nextUrl,
  formAction,
  defaultShouldRevalidate,
}: ShouldRevalidateArgs): boolean {
  const before = parseExploreSearch(currentUrl.searchParams);
  const after = parseExploreSearch(nextUrl.searchParams);
  if (!sameSearch(before, after)) return true;
  if (currentUrl.searchParams.get('q') !== nextUrl.searchParams.get('q')) return false;
  if (formAction && new URL(formAction, currentUrl).pathname === '/resources/profile') return false;
  return defaultShouldRevalidate;
}
