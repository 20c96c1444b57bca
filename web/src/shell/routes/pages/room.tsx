import { lazy, Suspense } from 'preact/compat';
import type { Result } from '../../../shared/api/errors';
import { findHTTPError } from '../../../shared/api/errors';
import { throwIfRateLimited } from '../../../shared/api/messages';
import type { Room, Source } from '../../../shared/api/records';
import { api, fetchProviders } from '../../../shared/api/service';
import { errorStatus, NotFoundPage, RootErrorBoundary } from '../../frame/ErrorViews';
import { Spinner } from '../../../shared/ui/Spinner';
import { heldRoomData, type RoomRouteData } from '../../../features/room/openRoom';
import { useParams, useRouteError } from '../../../shared/router/components';
import type { ActionArgs, LoaderArgs, MetaArgs, ShouldRevalidateArgs } from '../../../shared/router/types';
import { permanentRedirect, readActionJson, redirect, routeError } from '../../../shared/router/values';
import { roomAction } from '../../../features/room/actions';
import { isWatchRoom } from '../../../features/room/roomWords';
import { roomPath } from '../../../shared/storage/reminder';

export const ROOM_UNAVAILABLE = 'Room temporarily unavailable';

/** Feature pages that moved; the new address's fragment replaces the old one's. */
export const RETIRED_ADDRESSES: Readonly<Record<string, string>> = {
  '/discover/listen-together': '/discovery/listening',
  '/discover/shared-music-queue': '/discovery/queue',
  '/discover/music-room': '/discovery/rooms',
  '/discover/apps': '/discovery/apps',
  '/discover/tv': '/discovery/apps#tv-and-cast',
  '/discovery/tvs': '/discovery/apps#tv-and-cast',
  '/discovery/watch-together': '/discovery/watching',
  '/discovery/watch-party': '/discovery/cinema',
  '/discovery/watch-queue': '/discovery/videos',
  '/discover/party-music': '/discovery/queue#party-requests',
  '/discovery/parties': '/discovery/queue#party-requests',
};

const PANELS = new Set([
  'add',
  'settings',
  'settings/device',
  'remote',
  'chat',
  'people',
  'share',
  'share/embed',
  'cast',
]);

/** The panel a room sub-path opens ("" for the room itself), or null when there is no such panel. */
export function roomPanel(rest: string | undefined): string | null {
  let sub = (rest ?? '').replace(/\/$/, '');
  if (sub.startsWith('chat/')) sub = sub.slice('chat/'.length);
  else if (sub.startsWith('people/')) sub = sub.slice('people/'.length);
  return sub === '' || PANELS.has(sub) ? sub : null;
}

const loadRoomView = () => import('../../../features/room/view/RoomView');
const loadRoomPanel = () => import('../../../features/room/view/RoomPanel');
const RoomViewLazy = lazy(loadRoomView);
const RoomPanelLazy = lazy(loadRoomPanel);

export function keptProviders(providers: readonly Source[], room: Pick<Room, 'roomType'>): Source[] {
  return isWatchRoom(room.roomType) ? providers.filter((provider) => provider === 'youtube') : [...providers];
}

async function resolveName(url: URL, id: string, signal: AbortSignal): Promise<Response> {
  const [error, room] = await api.v2.get('/room-resolutions', { $search: { name: id } }, { signal });
  if (error) {
    throwIfRateLimited(error);
    if (!findHTTPError(error, 404)) throw routeError(ROOM_UNAVAILABLE, 503);
    const query = new URLSearchParams({ name: id });
    if (url.searchParams.get('type') === 'watch') query.set('type', 'watch');
    return redirect(`/rooms/create?${query.toString()}`);
  }
  return redirect(`${roomPath(room.id)}${url.search}`);
}

export async function clientLoader({ request, params, reason }: LoaderArgs): Promise<unknown> {
  const url = new URL(request.url);
  const id = params.id ?? '';
  if (id === 'discover' || id === 'discovery') {
    const moved = RETIRED_ADDRESSES[url.pathname.replace(/\/$/, '')];
    if (moved) {
      const target = new URL(moved, url);
      target.search = url.search;
      return permanentRedirect(target.pathname + target.search + target.hash);
    }
  }
  if (!id) return redirect('/rooms/create');
  const panel = roomPanel(params['*']);
  if (panel === null) throw routeError('Not found', 404);
  const modules = Promise.all([loadRoomView(), panel ? loadRoomPanel() : null]);

  const held = heldRoomData(id);
  if (held && (reason === 'navigation' || reason === 'prefetch')) {
    await modules;
    return { ...(held as RoomRouteData), url: url.href };
  }

  // The service clients' own retries apply: a single relay 502 must not make the room unavailable.
  const signal = request.signal;
  const call = { signal };
  const whole = reason === 'revalidation' || reason === 'action';
  const [roomResult, queueResult, playbackResult, providersResult] = await Promise.all([
    api.v2.get('/rooms/{id}', { id }, call),
    api.v3.get('/rooms/{id}/items', { id, $search: whole ? {} : { from: 1, to: 12, excludeCurrent: true } }, call),
    api.v2.get('/rooms/{id}/states', { id }, call),
    fetchProviders(signal),
    modules,
  ] as const);
  throwIfRateLimited(roomResult[0], queueResult[0], playbackResult[0], providersResult[0]);

  const [roomError, room] = roomResult as Result<Room>;
  if (roomError) {
    if (!findHTTPError(roomError, 404)) throw routeError(ROOM_UNAVAILABLE, 503);
    return resolveName(url, id, signal);
  }
  const [playbackError, playback] = playbackResult;
  const playbackMissing = playbackError && findHTTPError(playbackError, 404);
  if (queueResult[0] || (playbackError && !playbackMissing) || providersResult[0]) {
    throw routeError(ROOM_UNAVAILABLE, 503);
  }
  const queue = queueResult[1]!;
  const data: RoomRouteData = {
    url: url.href,
    providers: keptProviders(providersResult[1]!, room),
    room,
    items: queue.data,
  };
  if (!playbackError && playback) data.playback = playback;
  if (!whole && queue.total > queue.data.length) data.queuedCount = queue.total;
  return data;
}

/** The room's intents (`RoomAction`): JSON form posts, each answered with its result or a text. */
export async function clientAction({ request, params }: ActionArgs) {
  let payload: unknown;
  try {
    payload = await readActionJson(request);
  } catch {
    payload = {};
  }
  const fields =
    typeof payload === 'object' && payload !== null && !Array.isArray(payload)
      ? (payload as Record<string, unknown>)
      : {};
  return roomAction(params.id, fields);
}

export function shouldRevalidate({
  currentUrl,
  nextUrl,
  reason,
  formAction,
  defaultShouldRevalidate,
}: ShouldRevalidateArgs) {
  // The answers of the room's own intents and its stream keep the stores current.
  if (
    reason === 'action' &&
    formAction &&
    new URL(formAction, currentUrl).pathname.split('/')[1] === currentUrl.pathname.split('/')[1]
  ) {
    return false;
  }
  // Moving between the panels of one room keeps its data; the room stream keeps them current.
  if (reason === 'navigation' && currentUrl.pathname.split('/')[1] === nextUrl.pathname.split('/')[1]) return false;
  return defaultShouldRevalidate;
}

export function meta({ data }: MetaArgs) {
  const room = (data as RoomRouteData | undefined)?.room;
  return [{ title: room ? `${room.name} | Quib` : 'Room | Quib' }, { name: 'robots', content: 'noindex' }];
}

export default function RoomRoute() {
  const params = useParams();
  const panel = roomPanel(params['*']) ?? '';
  return (
    <Suspense fallback={<Spinner />}>
      <RoomViewLazy />
      {panel ? (
        // Moving between one room's panels loads nothing ahead: the first opening of a panel waits
        // for its code here, while the room view stays as it is (a suspended view comes back afresh).
        <Suspense fallback={null}>
          <RoomPanelLazy panel={panel} />
        </Suspense>
      ) : null}
    </Suspense>
  );
}

export function ErrorBoundary() {
  const error = useRouteError();
  const status = errorStatus(error);
  if (status === 404) return <NotFoundPage />;
  if (status === 503) {
    return (
      <div role="alert" class="mx-auto max-w-xl p-10" data-error="room-unavailable">
        <h1 class="text-2xl font-semibold">{ROOM_UNAVAILABLE}</h1>
        <p class="mt-3 opacity-80">The room could not be loaded just now. Try again in a moment.</p>
      </div>
    );
  }
  return <RootErrorBoundary />;
}
