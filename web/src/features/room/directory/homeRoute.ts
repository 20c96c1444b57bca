import { findHTTPError } from '../../../shared/api/errors';
import { api } from '../../../shared/api/service';
import type { ActionArgs, ShouldRevalidateArgs } from '../../../shared/router/types';
import { redirect } from '../../../shared/router/values';
import { generateRoom } from './generation';
import { formOf, formText, mappedError } from './serviceAnswers';
import { isWatchRoom } from '../roomWords';
import { roomPath } from '../../../shared/storage/reminder';

export const JOIN_FAILED = 'Could not find that room. Please try again.';

async function resolveCode(code: string) {
  return api.v2.get('/room-resolutions', { $search: { name: code } }, { retry: 0 });
}

export async function homeAction({ request }: ActionArgs): Promise<unknown> {
  const form = await formOf(request);
  const intent = formText(form, 'intent') || 'roomExists';
  if (intent === 'generateRoom') return generateRoom(form);
  const code = formText(form, 'roomCode').trim();
  if (intent === 'joinRoom') {
    if (!code) return { error: JOIN_FAILED };
    const [error, room] = await resolveCode(code);
    if (!error) return redirect(roomPath(room.id));
    if (!findHTTPError(error, 404)) return mappedError(error, JOIN_FAILED);
    const query = new URLSearchParams({ name: code });
    if (isWatchRoom(formText(form, 'roomType'))) query.set('type', 'watch');
    return redirect(`/rooms/create?${query.toString()}`);
  }
  if (!code) return { exists: false };
  const [error] = await resolveCode(code);
  return { exists: !error };
}

const sortedQuery = (url: URL, drop: string) => {
  const entries = [...url.searchParams].filter(([key]) => key !== drop);
  return entries
    .sort(([a, x], [b, y]) => (a === b ? x.localeCompare(y) : a.localeCompare(b)))
    .map(([k, v]) => `${k}=${v}`)
    .join('&');
};
const SETTINGS_PATHS = new Set(['/', '/settings/agents', '/settings/device']);
const QUIET_POSTS = new Set(['/resources/profile', '/resources/agents']);

export function homeShouldRevalidate({
  currentUrl,
  nextUrl,
  formAction,
  defaultShouldRevalidate,
}: ShouldRevalidateArgs): boolean {
  if (formAction && QUIET_POSTS.has(new URL(formAction, currentUrl).pathname)) return false;
  if (currentUrl.pathname !== nextUrl.pathname) {
    // The settings open over the home page: its data stay.
    if (SETTINGS_PATHS.has(currentUrl.pathname) && SETTINGS_PATHS.has(nextUrl.pathname)) return false;
    return defaultShouldRevalidate;
  }
  if (
    currentUrl.searchParams.get('mode') !== nextUrl.searchParams.get('mode') &&
    sortedQuery(currentUrl, 'mode') === sortedQuery(nextUrl, 'mode')
  )
    return false;
  return defaultShouldRevalidate;
}
