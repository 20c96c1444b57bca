import * as v from 'valibot';
import { causeChain, findHTTPError, HTTPError } from '../../shared/api/errors';
import { retryAfterMs, userMessage } from '../../shared/api/messages';
import { ApiError } from '../../shared/api/records';

/** The service's error body of a failed call, whether or not it is meant for the user. */
export function serviceErrorBody(error: unknown): ApiError | null {
  for (const item of causeChain(error)) {
    if (!(item instanceof HTTPError) || item.bodyText === null) continue;
    try {
      const body = v.safeParse(ApiError, JSON.parse(item.bodyText));
      if (body.success) return body.output;
    } catch {
      // Not JSON.
    }
  }
  return null;
}

const FALLBACKS: Record<string, string> = {
  skip: 'Failed to skip. Please try again.',
  search: 'Could not search for music. Please try again.',
  addPlaylist: 'Failed to import the playlist. Please try again.',
  providerItem: 'Could not load that item.',
  providerPlaylist: 'Could not load that playlist.',
};

export interface IntentFailure {
  error: string;
  errorAction?: 'adminLogin' | 'playlistAuth';
  retryAfterMs?: number;
}

/** The text (and follow-up) of a failed intent; the first rule that matches wins. */
export function intentFailure(intent: string, error: unknown): IntentFailure {
  const body = serviceErrorBody(error);
  const status = findHTTPError(error)?.status;
  const out = (text: string): IntentFailure => {
    const failure: IntentFailure = { error: text };
    if (body?.error === 'playlist_authentication_required') failure.errorAction = 'playlistAuth';
    if (intent === 'search' && status === 429) failure.retryAfterMs = retryAfterMs(error);
    return failure;
  };
  if (intent === 'joinRoom' && status === 403) return out('Incorrect password. Please try again.');
  if (body?.error === 'song_room_admin_required') {
    return {
      error:
        intent === 'addPlaylist'
          ? 'Only room admins can import playlists here.'
          : 'Only room admins can add songs here.',
      errorAction: 'adminLogin',
    };
  }
  if (intent === 'skip' && !body) {
    if (status === 401) return out('Rejoin the room before skipping songs.');
    if (status === 403) return out('You do not have permission to skip songs in this room.');
  }
  if (intent === 'generatePlaylist' && (status === 401 || status === 403)) {
    return out('Log in as admin to generate songs for this room.');
  }
  // Rate limits (429) and the service's own messages come from the shared text rules.
  return out(userMessage(error, FALLBACKS[intent] ?? 'The request failed'));
}
