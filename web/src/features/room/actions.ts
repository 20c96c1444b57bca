import type { Result } from '../../shared/api/errors';
import { callOptions } from '../../shared/api/endpoints';
import type {
  AddItemResult,
  CastingToken,
  NewPlaylistItem,
  PlaybackChange,
  PlaybackState,
  Restriction,
  Room,
  RoomSession,
  RoomUpdateRequest,
  SkipResult,
} from '../../shared/api/records';
import { api as serviceApi, type V1Client } from '../../shared/api/service';
import { intentFailure } from './actionErrors';

export type RoomActionPayload = { intent?: unknown } & Record<string, unknown>;

export interface RoomActionAnswer {
  intent: string;
  error?: string;
  errorAction?: 'adminLogin' | 'playlistAuth';
  retryAfterMs?: number;
  room?: Room;
  session?: RoomSession;
  playback?: PlaybackState;
  skip?: SkipResult;
  addPlaylistItem?: AddItemResult;
  casting?: { roomId: string; token: CastingToken };
  [field: string]: unknown;
}

const PLAYLIST_INTENTS = new Set(['generatePlaylist', 'addPlaylist', 'providerItem', 'providerPlaylist', 'search']);

const text = (value: unknown) => (typeof value === 'string' ? value : undefined);

export function answerOf<T>(
  intent: string,
  result: Result<T>,
  fields: (value: T) => Record<string, unknown>,
): RoomActionAnswer {
  const [error, value] = result;
  if (error) return { intent, ...intentFailure(intent, error) };
  return { intent, ...fields(value as T) };
}

/** The room route's action: one intent, answered with its result fields or a text for the user. */
export async function roomAction(
  roomId: string | undefined,
  payload: RoomActionPayload,
  api: V1Client = serviceApi,
): Promise<RoomActionAnswer> {
  const intent = typeof payload.intent === 'string' ? payload.intent : '';
  if (!roomId) return { intent, error: 'Room ID is required' };
  const id = roomId;
  const none = () => ({});
  switch (intent) {
    case 'joinRoom': {
      const password = text(payload.password);
      const result = await api.v2.post('/rooms/{id}/sessions', { id }, password === undefined ? {} : { password });
      return answerOf(intent, result, (session) => ({ room: session.room, session }));
    }
    case 'playback': {
      const action = text(payload.action);
      if (!action) return { intent, error: 'Playback action is required' };
      const change: Record<string, unknown> = { action };
      if (typeof payload.positionMs === 'number' && Number.isFinite(payload.positionMs))
        change.positionMs = payload.positionMs;
      const result = await api.v2.put('/rooms/{id}/states', { id }, change as PlaybackChange);
      return answerOf(intent, result, (playback) => ({ playback }));
    }
    case 'resetPlayback':
      return answerOf(intent, await api.v2.get('/rooms/{id}/states', { id }), (playback) => ({ playback }));
    case 'skip': {
      const itemId = text(payload.playlistItemId);
      const code = text(payload.errorCode);
      const body = itemId && code ? { playlistItemId: itemId, errorCode: code } : {};
      const result = await api.v2.post('/rooms/{id}/skips', { id }, body);
      return answerOf(intent, result, (skip) => ({ playback: skip.playback, skip }));
    }
    case 'reportPlaybackFailure': {
      const itemId = text(payload.playlistItemId);
      if (!itemId) return { intent, error: 'Song is required' };
      return answerOf(intent, await api.v2.post('/rooms/{id}/failures', { id }, { playlistItemId: itemId }), none);
    }
    case 'addPlaylistItem': {
      if (typeof payload.playlistItem !== 'object' || payload.playlistItem === null)
        return { intent, error: 'Song is required' };
      const result = await api.v3.post('/rooms/{id}/items', { id }, payload.playlistItem as NewPlaylistItem);
      return answerOf(intent, result, (added) => ({ addPlaylistItem: added }));
    }
    case 'removePlaylistItem': {
      const itemId = text(payload.playlistItemId);
      if (!itemId) return { intent, error: 'Song ID is required' };
      return answerOf(intent, await api.v3.delete('/rooms/{id}/items/{itemId}', { id, itemId }), none);
    }
    case 'votePlaylistItem': {
      const itemId = text(payload.playlistItemId);
      if (!itemId) return { intent, error: 'Song ID is required' };
      return answerOf(intent, await api.v3.post('/rooms/{id}/items/{itemId}', { id, itemId }, {}), none);
    }
    case 'updateRoom': {
      const update = (
        typeof payload.room === 'object' && payload.room !== null ? payload.room : {}
      ) as RoomUpdateRequest;
      return answerOf(intent, await api.v2.patch('/rooms/{id}/settings', { id }, update), (room) => ({ room }));
    }
    case 'moderate': {
      const result = await api.post('/rooms/{id}/restrictions', { id }, payload.moderation as Restriction, {
        ...callOptions.restriction,
      });
      return answerOf(intent, result, none);
    }
    case 'sendMessage': {
      const result = await api.post(
        '/rooms/{id}/messages',
        { id },
        { text: text(payload.text) ?? '' },
        { ...callOptions.chatMessage },
      );
      return answerOf(intent, result, none);
    }
    case 'castingToken': {
      const result = await api.post('/tokens/casting', {}, { roomId: id });
      return answerOf(intent, result, (token) => ({ casting: { roomId: id, token } }));
    }
    default:
      if (PLAYLIST_INTENTS.has(intent)) {
        const { playlistAction } = await import('./playlistAction');
        return playlistAction(id, intent, payload, api);
      }
      return { intent, error: 'Unsupported room action' };
  }
}
