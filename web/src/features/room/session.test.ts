import { beforeEach, describe, expect, it } from 'vitest';
import type { PlaybackState, PlaylistItem, Room, SkipResult } from '../../shared/api/records';
import { SHOW_TOAST_EVENT, type ToastDetail } from '../../shared/api/toast';
import { usePlaybackStore } from '../playback/store';
import { itemRecord, roomRecord } from '../../test/service';
import type { RoomActionAnswer, RoomActionPayload } from './actions';
import {
  adminLogin,
  generationStarted,
  reportProviderError,
  requestNext,
  skipCurrent,
  skipRight,
  useRoomSession,
  votePlaylistItem,
} from './session';
import { roomIsAdmin, roomUserId, useRoomStore } from './stores';

const item = itemRecord('a') as PlaylistItem;
const playing: PlaybackState = {
  currentPlaylistItem: item,
  isPlaying: true,
  positionMs: 0,
  updatedAt: 'u1',
  serverTimeMs: Date.now(),
};
const room = (extra: Partial<Room> = {}) => ({ ...(roomRecord('r') as unknown as Room), ...extra });
const skip = (fields: Partial<SkipResult>): SkipResult => ({
  action: 'skip',
  skipped: false,
  voted: false,
  alreadyVoted: false,
  currentVotes: 0,
  requiredVotes: 3,
  nextPlaylistItem: null,
  playback: playing,
  ...fields,
});

function open(answer: (payload: RoomActionPayload) => RoomActionAnswer) {
  const sent: RoomActionPayload[] = [];
  useRoomSession.getState().open('r', async (payload) => (sent.push(payload), answer(payload)));
  return sent;
}
function toasts() {
  const seen: string[] = [];
  window.addEventListener(SHOW_TOAST_EVENT, (event) => seen.push((event as CustomEvent<ToastDetail>).detail.message));
  return seen;
}

beforeEach(() => {
  useRoomStore.getState().reset();
  useRoomStore.getState().setRoom(room({ userId: 'me' }));
  usePlaybackStore.getState().setPlaybackState(playing, 'server');
});

describe('skips', () => {
  it.each([
    { result: skip({ skipped: true }), toast: 'Skipped song' },
    { result: skip({ voted: true, currentVotes: 2 }), toast: 'Skip vote added (2/3)' },
    { result: skip({ alreadyVoted: true, currentVotes: 2 }), toast: 'Skip vote already counted (2/3)' },
  ])('answers with "$toast"', async ({ result, toast }) => {
    const seen = toasts();
    open(() => ({ intent: 'skip', skip: result, playback: result.playback }));
    await skipCurrent();
    expect(seen).toEqual([toast]);
    expect(useRoomSession.getState().skipping).toBe(false);
  });

  it('reports a provider failure once per item and sends its code with the skip', async () => {
    const sent = open((payload) => ({ intent: String(payload.intent) }));
    reportProviderError('a', '150');
    reportProviderError('a', '150');
    await skipCurrent();
    expect(sent).toEqual([
      { intent: 'reportPlaybackFailure', playlistItemId: 'a' },
      { intent: 'skip', playlistItemId: 'a', errorCode: '150' },
    ]);
    reportProviderError('a', null);
    await skipCurrent();
    expect(sent[2]).toEqual({ intent: 'skip' });
  });

  it('sends the code of a failed item only with a skip of that item', async () => {
    const sent = open((payload) => ({ intent: String(payload.intent) }));
    reportProviderError('a', '150');
    usePlaybackStore
      .getState()
      .setPlaybackState(
        { ...playing, currentPlaylistItem: itemRecord('b') as PlaylistItem, updatedAt: 'u2' },
        'server',
      );
    await skipCurrent();
    expect(sent.at(-1)).toEqual({ intent: 'skip' });
  });

  it.each([
    { name: 'a listener', room: room(), admin: false, restricted: false, can: true },
    {
      name: 'skipping off',
      room: room({ settings: { ...room().settings, skipAllowed: false } }),
      admin: false,
      restricted: false,
      can: false,
    },
    {
      name: 'an admin with skipping off',
      room: room({ settings: { ...room().settings, skipAllowed: false } }),
      admin: true,
      restricted: false,
      can: true,
    },
    {
      name: 'a listener in host mode',
      room: room({ mode: 'host', hostId: 'h' }),
      admin: false,
      restricted: false,
      can: false,
    },
    { name: 'the host', room: room({ mode: 'host', hostId: 'me' }), admin: false, restricted: false, can: true },
    { name: 'a restricted admin', room: room(), admin: true, restricted: true, can: false },
  ])('who may skip: $name', ({ room: r, admin, restricted, can }) => {
    expect(skipRight(r, 'me', admin, restricted)).toBe(can);
  });

  it('says why a "next" without the right does nothing', () => {
    const seen = toasts();
    useRoomStore.getState().setRoom(room({ mode: 'host', hostId: 'h' }));
    const sent = open(() => ({ intent: 'skip' }));
    requestNext();
    expect(sent).toEqual([]);
    expect(seen).toEqual(['Skipping is turned off for you in this room.']);
  });
});

describe('admin login', () => {
  it('keeps the user id, not the session id, and merges the room', async () => {
    const seen = toasts();
    const answered = room({ hasPassword: true, userId: 'me', isAdmin: true });
    open(() => ({
      intent: 'joinRoom',
      room: answered,
      session: { userId: 'me', sessionId: 'secret-cookie', isAdmin: true, room: answered },
    }));
    expect(await adminLogin('pw')).toBeNull();
    const state = useRoomStore.getState();
    expect({ userId: roomUserId(state), isAdmin: roomIsAdmin(state) }).toEqual({ userId: 'me', isAdmin: true });
    expect(JSON.stringify(useRoomStore.getState())).not.toContain('secret-cookie');
    expect(seen).toEqual(['Password set and admin granted!']);
  });

  it('gives the inline error of a refused password', async () => {
    open(() => ({ intent: 'joinRoom', error: 'Incorrect password. Please try again.' }));
    expect(await adminLogin('nope')).toBe('Incorrect password. Please try again.');
    expect(roomIsAdmin(useRoomStore.getState())).toBe(false);
  });
});

describe('votes', () => {
  it.each([
    {
      name: 'refused',
      send: async () => ({ intent: 'votePlaylistItem', error: 'Votes are closed.' }),
      toast: 'Votes are closed.',
    },
    { name: 'not sent at all', send: () => Promise.reject(new Error('gone')), toast: 'The request failed' },
    { name: 'counted', send: async () => ({ intent: 'votePlaylistItem' }), toast: 'Vote added. Queue updated.' },
  ])('a vote $name ends pending, with "$toast"', async ({ send, toast }) => {
    const seen = toasts();
    useRoomSession.getState().open('r', send);
    const vote = votePlaylistItem('q1');
    expect(useRoomSession.getState().votePending).toBe(true);
    await vote;
    expect(useRoomSession.getState().votePending).toBe(false);
    expect(seen).toEqual([toast]);
  });
});

describe('generations', () => {
  it('a started generation is in progress, clears the error and counts for the day', () => {
    useRoomStore.getState().setRoom(room({ generationCount: 2 }));
    useRoomSession.setState({ generationError: 'Could not finish generating this playlist.' });
    generationStarted();
    expect(useRoomSession.getState()).toMatchObject({ isGenerating: true, generationError: null });
    expect(useRoomStore.getState().room?.generationCount).toBe(3);
  });
});
