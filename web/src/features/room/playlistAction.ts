import { callOptions } from '../../shared/api/endpoints';
import type { NewPlaylistItem, Source } from '../../shared/api/records';
import { fetchSoundcloudPlaylist, fetchYoutubePlaylist, searchProvider, type V1Client } from '../../shared/api/service';
import { serviceErrorBody } from './actionErrors';
import { answerOf, type RoomActionAnswer, type RoomActionPayload } from './actions';
import { isWatchRoom } from './roomWords';

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
const isSource = (value: unknown): value is Source => value === 'youtube' || value === 'soundcloud';
export const SEARCH_MIN = 3;

/** A YouTube playlist id from an id or a link with "list=". */
function youtubePlaylistId(value: string): string {
  try {
    return new URL(value).searchParams.get('list') ?? value;
  } catch {
    return value;
  }
}

/** The add panel's intents, loaded on first use. */
export async function playlistAction(
  id: string,
  intent: string,
  payload: RoomActionPayload,
  api: V1Client,
): Promise<RoomActionAnswer> {
  switch (intent) {
    case 'generatePlaylist': {
      const prompt = text(payload.prompt);
      if (!prompt) return { intent, error: 'Playlist prompt is required' };
      const result = await api.post('/rooms/{id}/generations', { id }, { prompt }, { ...callOptions.generation });
      return answerOf(intent, result, (generation) => ({ generation }));
    }
    case 'addPlaylist': {
      const list = payload.playlist;
      if (!Array.isArray(list) || list.length === 0) return { intent, error: 'Playlist is required' };
      const result = await api.v2.post('/rooms/{id}/playlists', { id }, { playlistItems: list as NewPlaylistItem[] });
      return answerOf(intent, result, (addPlaylist) => ({ addPlaylist }));
    }
    case 'providerItem': {
      const provider = payload.provider;
      if (!isSource(provider)) return { intent, error: 'Provider is required' };
      if (provider === 'youtube') {
        const sourceId = text(payload.sourceId);
        if (!sourceId) return { intent, error: 'Video ID is required' };
        const result = await api.v2.get('/youtube/videos/{id}', { id: sourceId });
        return answerOf(intent, result, (item) => ({ item: { ...item, source: 'youtube' } }));
      }
      const providerUrl = text(payload.providerUrl);
      if (!providerUrl) return { intent, error: 'SoundCloud URL is required' };
      return answerOf(intent, await api.v2.get('/soundcloud/items', { $search: { url: providerUrl } }), (item) => ({
        item,
      }));
    }
    case 'providerPlaylist': {
      const [roomError, room] = await api.v2.get('/rooms/{id}', { id });
      if (roomError) return answerOf(intent, [roomError, null], () => ({}));
      const provider = payload.provider;
      if (!isSource(provider)) return { intent, error: 'Provider is required' };
      if (isWatchRoom(room.roomType) && provider !== 'youtube')
        return { intent, error: 'Watch rooms support YouTube videos.' };
      const link = text(payload.playlist ?? payload.playlistId ?? payload.url);
      if (!link) return { intent, error: 'Playlist link is required' };
      const authorization = text(payload.playlistAuthorization) || undefined;
      const options = authorization ? { authorization } : {};
      if (provider === 'youtube') {
        const result = await fetchYoutubePlaylist(youtubePlaylistId(link), room.roomType, options);
        return answerOf(intent, result, (playlist) => ({ playlist }));
      }
      const result = await fetchSoundcloudPlaylist(link, options);
      if (result[0] && serviceErrorBody(result[0])?.error === 'soundcloud_playlist_invalid') {
        const item = await api.v2.get('/soundcloud/items', { $search: { url: link } });
        return answerOf('providerItem', item, (found) => ({ item: found }));
      }
      return answerOf(intent, result, (playlist) => ({ playlist }));
    }
    case 'search': {
      const provider = payload.provider;
      if (!isSource(provider)) return { intent, error: 'Provider is required' };
      const prompt = text(payload.prompt);
      if (prompt.length < SEARCH_MIN)
        return { intent, error: `Search queries must contain at least ${SEARCH_MIN} characters` };
      const result = await searchProvider(id, provider, prompt, { roomId: id });
      return answerOf(intent, result, (searchResults) => ({ searchResults }));
    }
    default:
      return { intent, error: 'Unsupported playlist action' };
  }
}
