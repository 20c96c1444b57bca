import { throwIfRateLimited } from '../../../shared/api/messages';
import { api, fetchProviders } from '../../../shared/api/service';
import type { LoaderArgs } from '../../../shared/router/types';
import type { PreferencesData } from '../../../features/settings/preferencesData';
import { keptProviders } from './room';

export async function clientLoader({ request }: LoaderArgs): Promise<PreferencesData> {
  const search = new URL(request.url).searchParams;
  const tab = search.get('tab') || 'general';
  const roomId = search.get('room');
  if (tab !== 'room' || !roomId) return { tab, room: null, providers: [] };
  const signal = request.signal;
  const [[roomError, room], [providersError, providers]] = await Promise.all([
    // The service clients' own retries apply, as for the room page: one relay 502 is no failure.
    api.v2.get('/rooms/{id}', { id: roomId }, { signal }),
    fetchProviders(signal),
  ]);
  throwIfRateLimited(roomError, providersError);
  if (roomError) throw roomError;
  return { tab, room, providers: providersError ? [] : keptProviders(providers, room) };
}

export { default } from '../../../features/settings/PreferencesPage';
