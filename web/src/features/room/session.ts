import { create } from 'zustand';
import type { Room } from '../../shared/api/records';
import { showToast } from '../../shared/api/toast';
import { serviceClock } from '../playback/clock';
import { usePlaybackStore } from '../playback/store';
import type { RoomActionAnswer, RoomActionPayload } from './actions';
import { ownRestriction, restrictionLabel } from './restrictions';
import { roomIsAdmin, roomUserId, useRoomStore } from './stores';

export type RoomActionSender = (payload: RoomActionPayload) => Promise<RoomActionAnswer>;

export interface ProviderFailure {
  roomId: string;
  playlistItemId: string;
  errorCode: string;
}

interface RoomSessionFields {
  roomId: string | null;
  send: RoomActionSender | null;
  skipping: boolean;
  votePending: boolean;
  sendingMessage: boolean;
  isGenerating: boolean;
  generationError: string | null;
  /** The queue total of the first load, shown until the first snapshot. */
  queuedCount: number | null;
  snapshotSeen: boolean;
  providerError: ProviderFailure | null;
  lastFailureReport: { roomId: string; playlistItemId: string } | null;
}

interface RoomSessionStore extends RoomSessionFields {
  open(roomId: string, send: RoomActionSender): void;
  close(): void;
}

const EMPTY: RoomSessionFields = {
  roomId: null,
  send: null,
  skipping: false,
  votePending: false,
  sendingMessage: false,
  isGenerating: false,
  generationError: null,
  queuedCount: null,
  snapshotSeen: false,
  providerError: null,
  lastFailureReport: null,
};

/** What the open room view knows beside the service's records: pending actions and flags. */
export const useRoomSession = create<RoomSessionStore>()((set) => ({
  ...EMPTY,
  open: (roomId, send) => set({ ...EMPTY, roomId, send }),
  close: () => set(EMPTY),
}));

const NO_ROOM: RoomActionAnswer = { intent: '', error: 'Room ID is required' };

export function sendRoomAction(payload: RoomActionPayload): Promise<RoomActionAnswer> {
  const send = useRoomSession.getState().send;
  return send ? send(payload) : Promise.resolve({ ...NO_ROOM, intent: String(payload.intent ?? '') });
}

export interface Rights {
  restricted: boolean;
  restriction: string | null;
  canSkip: boolean;
  canPlay: boolean;
  isHost: boolean;
}

/** Whether the user is restricted right now (an expired timeout no longer counts). */
export function isRestricted(serviceNow = serviceClock.now()): boolean {
  const store = useRoomStore.getState();
  return restrictionLabel(ownRestriction(store.members, roomUserId(store)), serviceNow) !== null;
}

export function skipRight(room: Room | null, userId: string | null, isAdmin: boolean, restricted: boolean): boolean {
  if (!room || restricted) return false;
  const host = room.hostId !== undefined && room.hostId !== null && room.hostId === userId;
  if (room.mode === 'host' && !host && !isAdmin) return false;
  return isAdmin || room.settings.skipAllowed;
}

export const isHost = (room: Room | null, userId: string | null) => !!room && !!userId && room.hostId === userId;

export function skipToast(answer: RoomActionAnswer): void {
  const skip = answer.skip;
  if (!skip) return;
  if (skip.skipped) showToast('Skipped song', 'success');
  else if (skip.alreadyVoted)
    showToast(`Skip vote already counted (${skip.currentVotes}/${skip.requiredVotes})`, 'info');
  else if (skip.voted) showToast(`Skip vote added (${skip.currentVotes}/${skip.requiredVotes})`, 'info');
}

/** Skips the current item (or votes to); `automatic` is the host page's end-of-item skip. */
export async function skipCurrent(automatic = false): Promise<void> {
  const session = useRoomSession.getState();
  const roomId = session.roomId;
  const current = usePlaybackStore.getState().currentPlaylistItem;
  if (!roomId) return;
  if (!automatic) useRoomSession.setState({ skipping: true });
  const payload: RoomActionPayload = { intent: 'skip' };
  const failure = session.providerError;
  if (failure && failure.roomId === roomId && current && failure.playlistItemId === current.id) {
    payload.playlistItemId = failure.playlistItemId;
    payload.errorCode = failure.errorCode;
  }
  const answer = await sendRoomAction(payload);
  if (!automatic) useRoomSession.setState({ skipping: false });
  if (useRoomSession.getState().roomId !== roomId) return;
  if (answer.error) return void showToast(answer.error, 'error');
  if (answer.playback)
    usePlaybackStore.getState().setPlaybackState(answer.playback, useRoomStore.getState().room?.mode ?? null);
  skipToast(answer);
}

export const NO_SKIP = 'Skipping is turned off for you in this room.';
export const NO_REWIND = 'No rewinds here. The next banger awaits.';

/** A "next" from the media keys, the media session or a page command. */
export function requestNext(): void {
  const store = useRoomStore.getState();
  const { room } = store;
  const userId = roomUserId(store);
  const isAdmin = roomIsAdmin(store);
  const playing = usePlaybackStore.getState().currentPlaylistItem;
  if (!playing) return;
  if (!skipRight(room, userId, isAdmin, isRestricted())) return void showToast(NO_SKIP, 'info');
  void skipCurrent();
}

export const requestPrevious = () => showToast(NO_REWIND, 'info');

export async function votePlaylistItem(playlistItemId: string): Promise<void> {
  const session = useRoomSession.getState();
  if (session.votePending || isRestricted()) return;
  useRoomSession.setState({ votePending: true });
  let answer: RoomActionAnswer;
  try {
    answer = await sendRoomAction({ intent: 'votePlaylistItem', playlistItemId });
  } catch {
    answer = { intent: 'votePlaylistItem', error: 'The request failed' };
  } finally {
    useRoomSession.setState({ votePending: false });
  }
  if (answer.error) showToast(answer.error, 'error');
  else showToast('Vote added. Queue updated.', 'success');
}

/** A generation the user started: in progress, no error, and one more of the day's counted. */
export function generationStarted(): void {
  useRoomSession.setState({ isGenerating: true, generationError: null });
  const room = useRoomStore.getState().room;
  if (room) useRoomStore.setState({ room: { ...room, generationCount: room.generationCount + 1 } });
}

export async function removePlaylistItem(playlistItemId: string): Promise<void> {
  const answer = await sendRoomAction({ intent: 'removePlaylistItem', playlistItemId });
  if (answer.error) showToast(answer.error, 'error');
}

/** A provider player's error code for an item (null: it recovered). */
export function reportProviderError(playlistItemId: string, code: string | null): void {
  const session = useRoomSession.getState();
  const roomId = session.roomId;
  if (!roomId) return;
  if (code === null) {
    if (session.providerError?.playlistItemId === playlistItemId) useRoomSession.setState({ providerError: null });
    return;
  }
  useRoomSession.setState({ providerError: { roomId, playlistItemId, errorCode: code } });
  const last = session.lastFailureReport;
  if (last && last.roomId === roomId && last.playlistItemId === playlistItemId) return;
  useRoomSession.setState({ lastFailureReport: { roomId, playlistItemId } });
  void sendRoomAction({ intent: 'reportPlaybackFailure', playlistItemId });
}

/** Admin login: the room's password makes this user its admin (or sets it in a room without one). */
export async function adminLogin(password: string): Promise<string | null> {
  const hadPassword = useRoomStore.getState().room?.hasPassword ?? false;
  const answer = await sendRoomAction({ intent: 'joinRoom', password });
  if (answer.error) return answer.error;
  const store = useRoomStore.getState();
  if (answer.room) store.setRoom(answer.room);
  // The room's user id, not the session id: hosts and restrictions are matched by it, and the
  // session id is the session cookie's value, which must not sit in page state.
  if (answer.session) store.setSession(answer.session.userId, answer.session.isAdmin);
  showToast(hadPassword ? 'Logged in as admin!' : 'Password set and admin granted!', 'success');
  return null;
}
