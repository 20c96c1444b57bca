import { useEffect, useState } from 'preact/hooks';
import { showToast } from '../../shared/api/toast';
import { themeStore } from '../../shared/ui/theme';
import { usePlaybackStore } from '../playback/store';
import { sendRoomAction, useRoomSession } from '../room/session';
import { useCastStore } from './store';

/** Tells the receiver what plays right now; nothing while no item is current. */
export function syncCastPlayback(): void {
  const playback = usePlaybackStore.getState();
  const item = playback.currentPlaylistItem;
  if (!item) return;
  useCastStore.getState().syncPlaybackState({
    isPlaying: playback.isPlaying,
    positionMs: playback.getActualPositionMs(),
    currentSong: item,
    updatedAt: playback.updatedAt,
    serverTimeMs: playback.serverTimeMs,
  });
}

/**
 * The pair a handover belongs to. The connection attempt stands for the session because the
 * receiver's session id may be empty, and two sessions with empty ids must not look alike.
 */
const handoverKey = (attempt: number, roomId: string) => `${attempt}\n${roomId}`;

function currentKey(): string | null {
  const cast = useCastStore.getState();
  const roomId = useRoomSession.getState().roomId;
  if (!cast.isConnected || !cast.currentSession || !roomId) return null;
  return handoverKey(cast.currentSession.attempt, roomId);
}

async function handOver(roomId: string, key: string, done: (key: string) => void): Promise<void> {
  const answer = await sendRoomAction({ intent: 'castingToken' });
  if (answer.error) return void showToast(answer.error, 'error');
  const token = answer.casting?.token.token;
  if (!token || currentKey() !== key) return;
  useCastStore.getState().joinRoom(roomId, token);
  done(key);
  syncCastPlayback();
}

/** Keeps the receiver of a connected session on the open room, its playback and its theme. */
export function useCastHandover(roomId: string | null): void {
  const attempt = useCastStore((s) => (s.isConnected ? (s.currentSession?.attempt ?? null) : null));
  const [handedOver, setHandedOver] = useState<string | null>(null);
  const key = attempt !== null && roomId ? handoverKey(attempt, roomId) : null;

  useEffect(() => {
    if (key === null || roomId === null) return;
    void handOver(roomId, key, setHandedOver);
  }, [key, roomId]);

  const live = key !== null && handedOver === key;
  useEffect(() => {
    if (!live) return;
    const stopPlayback = usePlaybackStore.subscribe((next, previous) => {
      if (
        next.isPlaying !== previous.isPlaying ||
        next.currentPlaylistItem?.id !== previous.currentPlaylistItem?.id ||
        next.updatedAt !== previous.updatedAt
      ) {
        syncCastPlayback();
      }
    });
    const stopTheme = themeStore().subscribe((next, previous) => {
      if (next.resolvedTheme !== previous.resolvedTheme) useCastStore.getState().updateTheme(next.resolvedTheme);
    });
    return () => {
      stopPlayback();
      stopTheme();
    };
  }, [live]);
}
