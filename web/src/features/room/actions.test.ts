import { describe, expect, it } from 'vitest';
import { HTTPError } from '../../shared/api/errors';
import { intentFailure } from './actionErrors';

const failure = (status: number, body?: Record<string, unknown>, headers: Record<string, string> = {}) =>
  new HTTPError('post', new Response(null, { status, headers }), body ? JSON.stringify(body) : null);
const apiError = (error: string, message = 'Service says no.', propagate = true) => ({
  namespace: 'room',
  error,
  message,
  propagate,
});

describe('intent error texts, first rule wins', () => {
  it.each([
    {
      intent: 'joinRoom',
      error: failure(403, apiError('invalid_password')),
      text: 'Incorrect password. Please try again.',
    },
    {
      intent: 'addPlaylist',
      error: failure(403, apiError('song_room_admin_required')),
      text: 'Only room admins can import playlists here.',
      action: 'adminLogin',
    },
    {
      intent: 'addPlaylistItem',
      error: failure(403, apiError('song_room_admin_required')),
      text: 'Only room admins can add songs here.',
      action: 'adminLogin',
    },
    { intent: 'skip', error: failure(401), text: 'Rejoin the room before skipping songs.' },
    { intent: 'skip', error: failure(403), text: 'You do not have permission to skip songs in this room.' },
    {
      intent: 'skip',
      error: failure(403, apiError('skip_forbidden', 'Not now.', false)),
      text: 'Failed to skip. Please try again.',
    },
    { intent: 'generatePlaylist', error: failure(401), text: 'Log in as admin to generate songs for this room.' },
    {
      intent: 'search',
      error: failure(429, undefined, { 'Retry-After': '5' }),
      text: 'Easy there. Too many requests. Try again in 5 seconds.',
      retry: 5_000,
    },
    {
      intent: 'votePlaylistItem',
      error: failure(409, apiError('already_voted', 'You already voted.')),
      text: 'You already voted.',
    },
    {
      intent: 'votePlaylistItem',
      error: failure(500, apiError('internal', 'secret detail', false)),
      text: 'The request failed',
    },
    {
      intent: 'providerPlaylist',
      error: failure(401, apiError('playlist_authentication_required', 'Sign in first.')),
      text: 'Sign in first.',
      action: 'playlistAuth',
    },
    { intent: 'providerItem', error: failure(502), text: 'Could not load that item.' },
  ])('$intent $error.status → $text', ({ intent, error, text, action, retry }) => {
    const out = intentFailure(intent, error);
    expect(out.error).toBe(text);
    expect(out.errorAction).toBe(action);
    expect(out.retryAfterMs).toBe(retry);
  });
});
