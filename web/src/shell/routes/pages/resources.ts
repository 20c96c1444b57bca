import * as v from 'valibot';
import type { Result } from '../../../shared/api/errors';
import { callOptions, ReactionEmoji, SessionName } from '../../../shared/api/endpoints';
import { findHTTPError } from '../../../shared/api/errors';
import { throwIfRateLimited, userMessage } from '../../../shared/api/messages';
import type { PlaybackState, RemoteUpdate, RoomListEntry, RoomType } from '../../../shared/api/records';
import { usePlaybackStore } from '../../../features/playback/store';
import { api, fetchStats } from '../../../shared/api/service';
import { loadRootData } from '../../../shared/api/rootData';
import { chooseRoomTab, readRecentRooms, readRoomTab } from '../../../shared/storage/cookies';
import { loadRecents, roomPath } from '../../../shared/storage/reminder';
import type { ActionArgs, LoaderArgs, RouteModule } from '../../../shared/router/types';
import { routeError } from '../../../shared/router/values';
import { clientLoader as roomLoader } from './room';

const query = (request: Request) => new URL(request.url).searchParams;
const failure = (error: unknown, fallback: string) => ({ error: userMessage(error, fallback) });

async function formOf(request: Request): Promise<FormData> {
  try {
    return await request.formData();
  } catch {
    return new FormData();
  }
}
const field = (form: FormData, name: string) => {
  const value = form.get(name);
  return typeof value === 'string' ? value : null;
};

export const agents: RouteModule = {
  async clientLoader({ request }: LoaderArgs) {
    const [error, answer] = await api.get('/mcp/keys', {}, { ...callOptions.agentKeys, signal: request.signal });
    throwIfRateLimited(error);
    if (error)
      return findHTTPError(error, 401)
        ? { active: false }
        : { active: false, ...failure(error, 'Could not check agent access.') };
    return { active: answer.active };
  },
  async clientAction({ request }: ActionArgs) {
    const intent = field(await formOf(request), 'intent');
    if (intent === 'issue') {
      const [error, key] = await api.post('/mcp/keys', {}, undefined, callOptions.agentKeys);
      if (error) return failure(error, 'Could not generate a key. Check its status before trying again.');
      return { active: true, key: key.key, expiresAt: key.expiresAt };
    }
    if (intent === 'revoke') {
      const [error, answer] = await api.delete('/mcp/keys', {}, callOptions.agentKeys);
      if (error) return failure(error, 'Could not revoke the key. Check its status before trying again.');
      return { active: answer.active };
    }
    return { error: 'Unknown agent access request.' };
  },
};

export const generations: RouteModule = {
  async clientLoader({ request }: LoaderArgs) {
    const id = query(request).get('id') ?? '';
    if (!/^[1-9][0-9]*$/.test(id)) return { status: 'missing' };
    const [error, generation] = await api.get(
      '/generations/{id}',
      { id },
      { ...callOptions.generationStatus, signal: request.signal },
    );
    throwIfRateLimited(error);
    if (error) {
      if (findHTTPError(error, 404) || findHTTPError(error, 401)) return { status: 'missing' };
      return failure(error, 'Could not check the generation.');
    }
    return generation;
  },
};

export const PLAYBACKS = { maxRooms: 60, workers: 4, reuseMs: 30_000, dropMs: 300_000, maxEntries: 100 } as const;

/** Playback states for room lists, kept between loads of this page. */
export function createPlaybacksCache(
  fetchState: (id: string, signal?: AbortSignal) => Promise<Result<PlaybackState>> = (id, signal) =>
    api.v2.get('/rooms/{id}/states', { id }, { ...callOptions.listRoomState, ...(signal && { signal }) }),
) {
  const entries = new Map<string, { at: number; state: PlaybackState }>();
  const sweep = (now: number) => {
    for (const [id, entry] of entries) if (now - entry.at > PLAYBACKS.dropMs) entries.delete(id);
    while (entries.size > PLAYBACKS.maxEntries) entries.delete(entries.keys().next().value as string);
  };
  return async function load(ids: readonly string[], fresh: boolean, signal?: AbortSignal) {
    const wanted = [...new Set(ids.filter(Boolean))].slice(0, PLAYBACKS.maxRooms);
    const states: Record<string, PlaybackState | null> = {};
    const errors: unknown[] = [];
    const now = Date.now();
    const queue = wanted.filter((id) => {
      const kept = entries.get(id);
      if (!fresh && kept && now - kept.at < PLAYBACKS.reuseMs) {
        states[id] = kept.state;
        return false;
      }
      return true;
    });
    const worker = async () => {
      for (let id = queue.shift(); id !== undefined; id = queue.shift()) {
        const [error, state] = await fetchState(id, signal);
        states[id] = error ? null : state;
        if (error) errors.push(error);
        else {
          entries.delete(id);
          entries.set(id, { at: Date.now(), state });
        }
      }
    };
    await Promise.all(Array.from({ length: PLAYBACKS.workers }, worker));
    sweep(Date.now());
    throwIfRateLimited(...errors);
    return { states };
  };
}

const playbacksCache = createPlaybacksCache();
export const playbacks: RouteModule = {
  clientLoader({ request }: LoaderArgs) {
    const search = query(request);
    const ids = (search.get('ids') ?? '').split(',').map((id) => id.trim());
    return playbacksCache(ids, search.get('fresh') === '1', request.signal);
  },
};

export const players: RouteModule = {
  async clientLoader({ request }: LoaderArgs) {
    const room = query(request).get('room');
    if (!room) throw routeError('Room required', 400);
    const url = new URL(roomPath(room), request.url);
    const data = await roomLoader({
      request: new Request(url, { signal: request.signal }),
      params: { id: room, '*': '' },
      reason: 'revalidation',
    });
    if (data instanceof Response) throw routeError('Room no longer available', 404);
    return data;
  },
};

export const profile: RouteModule = {
  async clientLoader({ request }: LoaderArgs) {
    const [error, session] = await api.get('/sessions', {}, { ...callOptions.rootData, signal: request.signal });
    throwIfRateLimited(error);
    return error ? failure(error, 'Could not load your name.') : { profile: session };
  },
  async clientAction({ request }: ActionArgs) {
    const parsed = v.safeParse(SessionName, field(await formOf(request), 'name') ?? '');
    if (!parsed.success) return { error: parsed.issues[0]?.message || 'Enter a valid name.' };
    const [error, session] = await api.patch('/sessions', {}, { name: parsed.output }, { retry: 0 });
    return error ? failure(error, 'Could not save your name.') : { profile: session };
  },
};

export const reactions: RouteModule = {
  async clientLoader({ request }: LoaderArgs) {
    const version = query(request).get('version') ?? '';
    const [error, answer] = await api.get(
      '/changelogs/{platform}/{version}/reactions',
      { platform: 'desktop', version },
      { retry: 0, signal: request.signal },
    );
    throwIfRateLimited(error);
    return error ? failure(error, 'Couldn’t load reactions.') : answer;
  },
  async clientAction({ request }: ActionArgs) {
    const form = await formOf(request);
    const version = field(form, 'version') ?? '';
    const emoji = v.safeParse(ReactionEmoji, field(form, 'emoji') ?? '');
    if (!emoji.success) return { error: 'Choose a release reaction.' };
    const [error, answer] = await api.put(
      '/changelogs/{platform}/{version}/reactions',
      { platform: 'desktop', version },
      { emoji: emoji.output },
      { retry: 0 },
    );
    return error ? failure(error, 'Couldn’t save your reaction.') : answer;
  },
};

export const recents: RouteModule = { clientLoader: () => loadRecents() };

/** What this device plays, as the remote record tells the controller. */
export function remoteUpdate(roomId: string, partyMode: boolean): RemoteUpdate {
  if (!roomId) return { roomId: '', currentPlaylistItemId: '', playbackPositionMs: 0 };
  const playback = usePlaybackStore.getState();
  return {
    roomId,
    partyMode,
    currentPlaylistItemId: playback.currentPlaylistItem?.id ?? '',
    playbackIsPlaying: playback.isPlaying,
    playbackPositionMs: Math.round(playback.getActualPositionMs()),
  };
}

export const remotes: RouteModule = {
  async clientLoader({ request }: LoaderArgs) {
    const [error, status] = await api.v2.get('/remotes', {}, { retry: 0, signal: request.signal });
    throwIfRateLimited(error);
    return error ? failure(error, 'The remote control request failed') : status;
  },
  async clientAction({ request }: ActionArgs) {
    const form = await formOf(request);
    const intent = field(form, 'intent');
    const remoteId = field(form, 'remoteId');
    const update = remoteUpdate(field(form, 'roomId') ?? '', field(form, 'partyMode') === 'true');
    const failed = (error: unknown) => ({ intent, ...failure(error, 'The remote control request failed') });
    if (intent === 'enable') {
      const [error, pairing] = await api.v2.post('/remotes', {}, update, { retry: 0 });
      return error ? failed(error) : { intent, pairing };
    }
    if (intent === 'update' || intent === 'delete') {
      if (!remoteId) return { intent, error: 'Remote ID is required' };
      const [error] =
        intent === 'update'
          ? await api.v2.patch('/remotes/{id}', { id: remoteId }, update, { retry: 0 })
          : await api.delete('/remotes/{id}', { id: remoteId }, { retry: 0 });
      return error ? failed(error) : { intent };
    }
    return { intent, error: 'Unknown remote control action' };
  },
  shouldRevalidate: ({ reason, formAction }) =>
    !(
      reason === 'action' &&
      formAction !== undefined &&
      new URL(formAction, 'http://localhost').pathname === '/resources/remotes'
    ),
};

const kindOf = (type: string | null): { kind: 'music' | 'watch'; roomType: RoomType } =>
  type === 'watch' ? { kind: 'watch', roomType: 'WATCH' } : { kind: 'music', roomType: 'MUSIC' };

export const rooms: RouteModule = {
  async clientLoader({ request }: LoaderArgs) {
    const search = query(request);
    const tab = search.get('tab');
    const { kind, roomType } = kindOf(search.get('type'));
    const signal = request.signal;
    const recentIds = readRecentRooms(kind).map((room) => room.id);
    const [publicResult, recentResult] = await Promise.all([
      tab === 'recent'
        ? null
        : api.v3.get(
            '/rooms/public',
            { $search: { from: 0, to: 49, roomType } },
            { ...callOptions.listLoader, signal },
          ),
      tab === 'public' || recentIds.length === 0
        ? null
        : api.v3.get(
            '/rooms',
            { $search: { ids: recentIds.join(','), from: 0, to: 5 } },
            { ...callOptions.listLoader, signal },
          ),
    ]);
    throwIfRateLimited(publicResult?.[0], recentResult?.[0]);
    const publicRooms: RoomListEntry[] = (publicResult?.[1]?.rooms ?? [])
      .filter((room) => room.playlistItemCount > 0)
      .slice(0, 6);
    const recentRooms: RoomListEntry[] = (recentResult?.[1]?.rooms ?? []).slice(0, 6);
    return {
      publicRooms,
      recentRooms,
      tab: chooseRoomTab(tab, readRoomTab(kind), recentIds.length > 0, publicRooms.length > 0),
    };
  },
};

export const root: RouteModule = { clientLoader: ({ request }: LoaderArgs) => loadRootData(request.signal) };

export const statistics: RouteModule = {
  async clientLoader({ request }: LoaderArgs) {
    const [error, stats] = await fetchStats(undefined, request.signal);
    throwIfRateLimited(error);
    return error ? null : stats;
  },
};

/** A search text as room ids are written: lower case, "-" between words, at most 100 characters. */
export function normaliseSuggestion(q: string): string {
  return q
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s_-]/gu, '')
    .replace(/[\s_-]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 100)
    .replace(/-+$/, '');
}

export function rankSuggestions(q: string, list: readonly RoomListEntry[]): RoomListEntry[] {
  const rank = (room: RoomListEntry) =>
    room.id === q ? 0 : room.id.startsWith(q) ? 1 : room.id.split('-').some((part) => part.startsWith(q)) ? 2 : 3;
  return list
    .map((room, order) => ({ room, order, rank: rank(room) }))
    .sort(
      (a, b) =>
        a.rank - b.rank ||
        Number(b.room.isPlaying ?? false) - Number(a.room.isPlaying ?? false) ||
        b.room.listenerCount - a.room.listenerCount ||
        a.order - b.order,
    )
    .slice(0, 5)
    .map((entry) => entry.room);
}

export const suggestions: RouteModule = {
  async clientLoader({ request }: LoaderArgs) {
    const q = normaliseSuggestion(query(request).get('q') ?? '');
    if (!q) return { rooms: [] };
    const [error, list] = await api.v3.get(
      '/rooms/public',
      { $search: { q, from: 0, to: 9, live: false } },
      { ...callOptions.listLoader, signal: request.signal },
    );
    throwIfRateLimited(error);
    return error
      ? { rooms: [], ...failure(error, 'Could not search rooms.') }
      : { rooms: rankSuggestions(q, list.rooms) };
  },
};
