import { createClient, type ApiClient, type ClientConfig } from './client';
import type { Result } from './errors';
import type { HeaderValues } from './transport';
import { ClientError, HTTPError } from './errors';
import {
  callOptions,
  LIST_ROOM_STATES,
  v1Endpoints,
  v2Endpoints,
  v3Endpoints,
  type V1Endpoints,
  type V2Endpoints,
  type V3Endpoints,
} from './endpoints';
import type { PlaybackState, RoomType, Source } from './records';
import { foldSlashes } from './url';

/**
 * The per-attempt time-out of the service clients, a build setting: a positive whole number of
 * milliseconds, or "false" for none; anything else falls back to 10,000.
 */
export function parseTimeoutSetting(raw: unknown): number | false {
  if (raw === 'false' || raw === false) return false;
  const text = typeof raw === 'number' ? String(raw) : raw;
  if (typeof text === 'string' && /^[1-9][0-9]*$/.test(text.trim())) {
    const ms = Number(text.trim());
    if (Number.isSafeInteger(ms)) return ms;
  }
  return 10_000;
}

const SERVICE_TIMEOUT = parseTimeoutSetting(import.meta.env.VITE_QUIB_API_TIMEOUT);

/** Only the relay's "unreachable" and gateway time-outs are worth another try with the service. */
const SERVICE_RETRY = { limit: 2, timeout: 1_000, statusCodes: [502, 504] };

function pageOrigin(): string {
  return typeof location === 'undefined' ? 'http://localhost:3018' : location.origin;
}

export function serviceBase(version: 'v1' | 'v2' | 'v3', origin = pageOrigin()): string {
  return foldSlashes(`${origin}/api/${version}`);
}

function serviceConfig(version: 'v1' | 'v2' | 'v3', headers?: HeaderValues): ClientConfig {
  const config: ClientConfig = {
    baseUrl: serviceBase(version),
    credentials: 'include',
    timeout: SERVICE_TIMEOUT,
    retry: SERVICE_RETRY,
    validate: true,
  };
  if (headers) config.headers = headers;
  return config;
}

export type V1Client = ApiClient<V1Endpoints> & {
  v2: ApiClient<V2Endpoints>;
  v3: ApiClient<V3Endpoints>;
  roomExists(id: string, options?: { signal?: AbortSignal }): Promise<Result<boolean>>;
};

async function roomExists(base: string, id: string, options: { signal?: AbortSignal } = {}): Promise<Result<boolean>> {
  try {
    const init: RequestInit = { method: 'HEAD', credentials: 'include' };
    if (options.signal) init.signal = options.signal;
    const response = await fetch(`${base}/rooms/${encodeURIComponent(id)}`, init);
    if (response.status === 404) return [null, false];
    if (response.status >= 200 && response.status <= 299) return [null, true];
    return [new HTTPError('head', response, null), null];
  } catch (error) {
    return [new ClientError('error doing request in head', { cause: error }), null];
  }
}

export function createServiceClients(headers?: HeaderValues): V1Client {
  const v1 = createClient(v1Endpoints, serviceConfig('v1', headers));
  const v2 = createClient(v2Endpoints, serviceConfig('v2', headers));
  const v3 = createClient(v3Endpoints, serviceConfig('v3', headers));
  return Object.assign(v1, {
    v2,
    v3,
    roomExists: (id: string, options?: { signal?: AbortSignal }) => roomExists(v1.baseUrl, id, options),
  });
}

/** The page's service client: version 1, with version 2 and 3 beside it. */
export const api: V1Client = createServiceClients();

/** A client of its own for the room event stream, so its traffic shares nothing with the page's calls. */
export const roomStreamClient: ApiClient<V3Endpoints> = createClient(v3Endpoints, serviceConfig('v3'));

/** Calls of a paired remote controller carry the remote's id. */
export function createControllerClient(remoteId: string): V1Client {
  return createServiceClients({ 'X-Quib-Remote-ID': remoteId });
}

export function fetchStats(roomType?: RoomType, signal?: AbortSignal) {
  return api.v2.get(
    '/stats',
    { $search: roomType ? { roomType } : {} },
    { ...callOptions.stats, ...(signal && { signal }) },
  );
}

export function fetchProviders(signal?: AbortSignal) {
  return api.get('/providers', {}, { ...callOptions.providers, ...(signal && { signal }) });
}

/** White-space runs inside a search are one space to the service. */
export function normaliseSearchQuery(q: string): string {
  return q.replace(/\s+/g, ' ').trim();
}

export function searchProvider(
  room: string,
  provider: Source,
  q: string,
  options: { roomId?: string; signal?: AbortSignal } = {},
) {
  const $search: { q: string; roomId?: string } = { q: normaliseSearchQuery(q) };
  if (options.roomId !== undefined) $search.roomId = options.roomId;
  return api.v2.get(
    '/rooms/{id}/search/{provider}',
    { id: room, provider, $search },
    { ...callOptions.search, ...(options.signal && { signal: options.signal }) },
  );
}

export interface PlaylistOptions {
  /** The provider authorization for a private playlist. */
  authorization?: string;
  signal?: AbortSignal;
}

function playlistCall(options: PlaylistOptions) {
  const base = options.authorization
    ? { ...callOptions.authorizedPlaylist, headers: { 'X-Playlist-Authorization': options.authorization } }
    : { ...callOptions.playlist };
  return options.signal ? { ...base, signal: options.signal } : base;
}

export function fetchYoutubePlaylist(id: string, roomType?: RoomType, options: PlaylistOptions = {}) {
  return api.v2.get('/youtube/playlists/{id}', { id, $search: roomType ? { roomType } : {} }, playlistCall(options));
}

export function fetchSoundcloudPlaylist(url: string, options: PlaylistOptions = {}) {
  return api.v2.get('/soundcloud/playlists', { $search: { url } }, playlistCall(options));
}

type StateFetcher = (id: string) => Promise<Result<PlaybackState>>;

/**
 * Playback states for the rooms of a list: a list of fifty rooms must not open fifty connections at
 * once, and scrolling back must not ask again for what was just answered.
 */
export function createRoomStatesLoader(
  fetchState: StateFetcher = (id) => api.v2.get('/rooms/{id}/states', { id }, callOptions.listRoomState),
  { concurrency, reuseMs } = LIST_ROOM_STATES,
) {
  const answers = new Map<string, { at: number; result: Result<PlaybackState> }>();
  const pending = new Map<string, Promise<Result<PlaybackState>>>();
  const queue: (() => void)[] = [];
  let running = 0;

  const next = () => {
    while (running < concurrency && queue.length > 0) queue.shift()?.();
  };

  return function load(id: string): Promise<Result<PlaybackState>> {
    const kept = answers.get(id);
    if (kept && Date.now() - kept.at < reuseMs) return Promise.resolve(kept.result);
    const inFlight = pending.get(id);
    if (inFlight) return inFlight;
    const promise = new Promise<Result<PlaybackState>>((resolve) => {
      queue.push(() => {
        running++;
        void fetchState(id)
          .then((result) => {
            if (!result[0]) answers.set(id, { at: Date.now(), result });
            resolve(result);
          })
          .finally(() => {
            running--;
            pending.delete(id);
            next();
          });
      });
    });
    pending.set(id, promise);
    next();
    return promise;
  };
}

export type AuthorizationFlow = { flow: 'web'; channel: string } | { flow: 'native'; challenge: string };

/** The address that starts a provider sign-in for a playlist; opened as a page, not fetched. */
export function authorizationLink(
  provider: Source,
  playlist: string,
  flow: AuthorizationFlow,
  origin = pageOrigin(),
): string {
  const query = new URLSearchParams({ playlist, flow: flow.flow });
  if (flow.flow === 'web') query.set('channel', flow.channel);
  else query.set('challenge', flow.challenge);
  return `${serviceBase('v1', origin)}/authorizations/${encodeURIComponent(provider)}?${query.toString()}`;
}
