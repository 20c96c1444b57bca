import { showToast } from '../../../../shared/api/toast';
import { sendRoomAction } from '../../session';
import { isHost } from '../../session';
import { roomUserId, useRoomStore } from '../../stores';
import { usePlaybackStore } from '../../../playback/store';

export const GESTURE_EVENT = 'nuvas:playback-gesture-unlocked';

/** Marks playback as allowed for the page: the user asked for it. */
export function unlockPlaybackGesture(): void {
  document.documentElement.setAttribute('data-playback-gesture-unlocked', 'true');
  window.dispatchEvent(new Event(GESTURE_EVENT));
}

const applyAnswer = (answer: Awaited<ReturnType<typeof sendRoomAction>>) => {
  if (answer.error) return void showToast(answer.error, 'error');
  if (answer.playback)
    usePlaybackStore.getState().setPlaybackState(answer.playback, useRoomStore.getState().room?.mode ?? null);
};

/** Play or pause as the user: the listener's own in server mode, the room's for the host. */
export function setPlaying(play: boolean): void {
  const store = useRoomStore.getState();
  const { room } = store;
  const userId = roomUserId(store);
  const mode = room?.mode ?? null;
  if (!room || !mode) return;
  const host = isHost(room, userId);
  if (mode === 'host' && !host) return;
  if (play) unlockPlaybackGesture();
  const before = usePlaybackStore.getState();
  const kept = {
    isPlaying: before.isPlaying,
    positionMs: before.positionMs,
    actualPositionMs: before.actualPositionMs,
    clientReferenceTime: before.clientReferenceTime,
    authoritativeClientReferenceTime: before.authoritativeClientReferenceTime,
    localIsPlaying: before.localIsPlaying,
    roomMode: before.roomMode,
  };
  before.setLocalPlayingState(play, mode);
  if (mode !== 'host') return;
  void sendRoomAction({ intent: 'playback', action: play ? 'play' : 'pause' }).then((answer) => {
    const now = usePlaybackStore.getState();
    // The host's page goes first; a refused change is put back, unless the room's state moved on
    // meanwhile (that state is the room's, and stays).
    if (answer.error && now.updatedAt === before.updatedAt && now.isPlaying === play) {
      usePlaybackStore.setState(kept);
      now.syncTick();
    }
    applyAnswer(answer);
  });
}

export const togglePlaying = () => setPlaying(!usePlaybackStore.getState().isPlaying);

export function seekTo(ms: number): void {
  const store = useRoomStore.getState();
  const { room } = store;
  const userId = roomUserId(store);
  if (!room) return;
  if (isHost(room, userId)) {
    void sendRoomAction({ intent: 'playback', action: 'seek', positionMs: Math.round(ms) }).then(applyAnswer);
  } else {
    usePlaybackStore.getState().setLocalPlaybackPosition(ms);
  }
}

/** Back to the room's playback ("Resync playback"). */
export async function resyncPlayback(): Promise<void> {
  const answer = await sendRoomAction({ intent: 'resetPlayback' });
  if (answer.error) return void showToast(answer.error, 'error');
  if (answer.playback)
    usePlaybackStore.getState().resetPlaybackState(answer.playback, useRoomStore.getState().room?.mode ?? null);
}
