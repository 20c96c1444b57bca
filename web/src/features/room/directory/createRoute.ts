import { findHTTPError } from '../../../shared/api/errors';
import {
  NEW_ROOM_SETTINGS,
  type RoomReservation,
  type RoomSettings,
  type RoomType,
  type Source,
} from '../../../shared/api/records';
import { api, fetchProviders } from '../../../shared/api/service';
import type { ActionArgs, LoaderArgs } from '../../../shared/router/types';
import { redirect } from '../../../shared/router/values';
import { generateRoom } from './generation';
import { checkRoomName, roomNameSlug } from './names';
import { formOf, formText, mappedError, type MappedError } from './serviceAnswers';
import { isWatchRoom } from '../roomWords';
import { roomPath } from '../../../shared/storage/reminder';

export const PUBLIC_NEEDS_PASSWORD = 'Add an admin password before making this room public.';

export interface CreateLoaderData {
  providers: Source[];
  createRoomName: string;
  error?: string;
  rateLimitMessage?: string;
}

export type CheckAnswer = { checkedName: string; roomNameExists: boolean } | MappedError;
export type ReservationAnswer =
  | { checkedName: string; reservation: RoomReservation }
  | (MappedError & { checkedName?: string; roomNameUnavailable?: boolean });

async function checkName(raw: string, signal: AbortSignal): Promise<CheckAnswer> {
  const checked = checkRoomName(raw);
  if ('error' in checked) return { error: checked.error };
  const slug = roomNameSlug(checked.name);
  if (!slug) return { error: 'Room name is invalid' };
  const [error, exists] = await api.roomExists(slug, { signal });
  if (error) return mappedError(error, 'Could not check this name');
  return { checkedName: checked.name, roomNameExists: exists };
}

export async function createLoader({ request }: LoaderArgs): Promise<unknown> {
  const search = new URL(request.url).searchParams;
  const signal = request.signal;
  const intent = search.get('intent');
  if (intent === 'suggest-room-name') {
    const [error, suggestion] = await api.get('/rooms/suggestions', {}, { signal });
    return error ? mappedError(error, 'Failed to generate a room name') : { roomNameSuggestion: suggestion.name };
  }
  if (intent === 'check-room-name') return checkName(search.get('name') ?? '', signal);
  const createRoomName = search.get('name') ?? '';
  const [error, providers] = await fetchProviders(signal);
  if (error)
    return {
      providers: [],
      createRoomName,
      ...mappedError(error, 'Failed to load providers'),
    } satisfies CreateLoaderData;
  const kept = search.get('type') === 'watch' ? providers.filter((p) => p === 'youtube') : providers;
  return { providers: kept, createRoomName } satisfies CreateLoaderData;
}

async function reserve(form: FormData): Promise<ReservationAnswer> {
  const name = formText(form, 'name').trim();
  let body: { name?: string } = {};
  if (name) {
    const checked = checkRoomName(name);
    if ('error' in checked) return { error: checked.error, checkedName: name };
    body = { name: checked.name };
  }
  const [error, reservation] = await api.post('/rooms/reservations', {}, body, { retry: 0 });
  if (error) {
    return {
      ...mappedError(error, 'Could not reserve this name'),
      checkedName: name,
      roomNameUnavailable: !!findHTTPError(error, 409),
    };
  }
  return { checkedName: name || reservation.name, reservation };
}

const yes = (form: FormData, name: string) => ['true', 'on'].includes(formText(form, name));

/** The settings a create form asks for; a watch room plays only from YouTube. */
export function settingsOf(form: FormData, roomType: RoomType): RoomSettings {
  const sources = form.getAll('enabledSources').filter((s): s is Source => s === 'youtube' || s === 'soundcloud');
  return {
    ...NEW_ROOM_SETTINGS,
    skipAllowed: yes(form, 'skipAllowed'),
    democraticSkip: yes(form, 'democraticSkip'),
    removeOnPlay: yes(form, 'removeOnPlay'),
    allowDuplicates: yes(form, 'allowDuplicates'),
    onlyAdminAddPlaylistItems: yes(form, 'onlyAdminAddPlaylistItems'),
    public: yes(form, 'public'),
    playlistImport: yes(form, 'playlistImport'),
    enabledSources: [...new Set(isWatchRoom(roomType) ? sources.filter((s) => s === 'youtube') : sources)],
  };
}

async function create(form: FormData): Promise<unknown> {
  const checked = checkRoomName(formText(form, 'name'));
  if ('error' in checked) return { error: checked.error };
  const roomType: RoomType = isWatchRoom(formText(form, 'roomType')) ? 'WATCH' : 'MUSIC';
  const settings = settingsOf(form, roomType);
  const password = formText(form, 'password');
  if (settings.public && !password) return { error: PUBLIC_NEEDS_PASSWORD };
  const token = formText(form, 'reservationToken');
  const [error, room] = await api.v2.post(
    '/rooms',
    {},
    {
      name: checked.name,
      roomType,
      mode: formText(form, 'mode') === 'host' ? 'host' : 'server',
      ...(password && { password }),
      ...(token && { reservationToken: token }),
      settings,
    },
    { retry: 0 },
  );
  if (error) return mappedError(error, 'Failed to create room');
  return redirect(roomPath(room.id));
}

export async function createAction({ request }: ActionArgs): Promise<unknown> {
  const form = await formOf(request);
  const intent = formText(form, 'intent') || 'createRoom';
  if (intent === 'reserveRoomName') return reserve(form);
  if (intent === 'generateRoom') return generateRoom(form);
  return create(form);
}
