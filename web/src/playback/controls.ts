import { showToast } from '../api/toast';
import { sendRoomAction } from '../room/session';
import { isHost } from '../room/session';
import { useRoomStore } from '../room/stores';
import { usePlaybackStore } from './store';

export const GESTURE_EVENT = 'nuvas:playback-gesture-unlocked';

/** Marks playback as allowed for the page: the user asked for it. */
export function unlockPlaybackGesture(): void {
  document.documentElement.setAttribute('data-playback-gesture-unlocked', 'true');
  window.dispatchEvent(new Event(GESTURE_EVENT));
}

const applyAnswer = (answer: Awaited<ReturnType<typeof sendRoomAction>>) => {
  if (answer.error) return void showToast(answer.error, 'error');
  if (answer.playback) usePlaybackStore.getState().setPlaybackState(answer.playback, useRoomStore.getState().room?.mode ?? null);
};

/** Play or pause as the user: the listener's own in server mode, the room's for the host. */
export function setPlaying(play: boolean): void {
  const { room, userId } = useRoomStore.getState();
  const mode = room?.mode ?? null;
  if (!room || !mode) return;
  const host = isHost(room, userId);
  if (mode === 'host' && !host) return;
  if (play) unlockPlaybackGesture();
  usePlaybackStore.getState().setLocalPlayingState(play, mode);
  if (mode === 'host') void sendRoomAction({ intent: 'playback', action: play ? 'play' : 'pause' }).then(applyAnswer);
}

export const togglePlaying = () => setPlaying(!usePlaybackStore.getState().isPlaying);

export function seekTo(ms: number): void {
  const { room, userId } = useRoomStore.getState();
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
  if (answer.playback) usePlaybackStore.getState().resetPlaybackState(answer.playback, useRoomStore.getState().room?.mode ?? null);
}
