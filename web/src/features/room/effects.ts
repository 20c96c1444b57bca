import { showToast } from '../../shared/api/toast';
import type { GenerationStatus, PlaylistItem } from '../../shared/api/records';
import { serviceClock } from '../playback/clock';
import { usePlaybackStore } from '../playback/store';
import { useQueueStore, useRoomStore } from './stores';
import type { RoomHandlers } from './stream';

export const GENERATION_FAILED = 'Could not finish generating this playlist.';

export const addedToast = (item: PlaylistItem) => showToast(`"${item.title}" added to queue`, 'success');

export interface RoomEffectHooks {
  /** A reconnection: reload what may have been missed. */
  reload(): void;
  /** The first snapshot arrived; the queue count now comes from the store. */
  snapshotSeen(): void;
  generation(inProgress: boolean, error: string | null): void;
}

/** What each room event does to the open room's stores. */
export function roomEventEffects(hooks: RoomEffectHooks): RoomHandlers {
  const room = useRoomStore.getState;
  const queue = useQueueStore.getState;
  return {
    onConnected: (time) => serviceClock.connected(time),
    onReconnect: () => hooks.reload(),
    onPlaybackUpdate: (state) => usePlaybackStore.getState().setPlaybackState(state, room().room?.mode ?? null),
    onPlaylistItemsUpdate(list) {
      queue().setPlaylistItems(list);
      hooks.snapshotSeen();
    },
    onPlaylistItemAdded(item) {
      queue().addPlaylistItem(item);
      addedToast(item);
    },
    onPlaylistItemUpdated({ playlistItem, position }) {
      const known = queue().playlistItems.some((entry) => entry.id === playlistItem.id);
      queue().positionPlaylistItem(playlistItem, position);
      if (!known) addedToast(playlistItem);
    },
    onPlaylistItemRemoved: ({ id }) => queue().removePlaylistItem(id),
    onRoomUpdate: (next) => room().setRoom(next),
    onUsersUpdate: (count) => room().setUsersCount(count),
    onMembersUpdate: (members) => room().setMembers(members),
    onGenerationUpdate: (status: GenerationStatus) => {
      if (status.status === 'generating') hooks.generation(true, null);
      else if (status.status === 'completed') hooks.generation(false, null);
      else hooks.generation(false, status.error || GENERATION_FAILED);
    },
    onHostUpdate({ userId, message }) {
      const current = room().room;
      if (!current || userId === current.hostId) return;
      room().setHost(userId);
      showToast(userId === current.userId ? 'Host left, you are the new host.' : message, 'info');
    },
    // Vote counts reach the user through the answers of their own skips.
    onSkipVote: () => undefined,
  };
}
