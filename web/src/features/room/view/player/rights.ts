import { useEffect, useState } from 'preact/hooks';
import type { Room } from '../../../../shared/api/records';
import { ownRestriction, RESTRICTION_REFRESH_MS, restrictionLabel } from '../../restrictions';
import { isHost, skipRight } from '../../session';
import { useQueueStore, useRoomStore, roomIsAdmin, roomUserId } from '../../stores';
import { serviceClock } from '../../../playback/clock';
import { usePlaybackStore } from '../../../playback/store';

export interface PlayerRights {
  room: Room | null;
  isHost: boolean;
  restriction: string | null;
  canPlay: boolean;
  canSkip: boolean;
}

/** The restriction label of this user, refreshed on the service clock until it runs out. */
export function useRestrictionLabel(): string | null {
  const members = useRoomStore((s) => s.members);
  const userId = useRoomStore(roomUserId);
  const entry = ownRestriction(members, userId);
  const [label, setLabel] = useState(() => restrictionLabel(entry, serviceClock.now()));
  useEffect(() => {
    const update = () => setLabel(restrictionLabel(entry, serviceClock.now()));
    update();
    if (!entry || entry.action !== 'timeout') return;
    const timer = setInterval(() => {
      update();
      if (entry.expiresAt <= serviceClock.now()) clearInterval(timer);
    }, RESTRICTION_REFRESH_MS);
    return () => clearInterval(timer);
  }, [entry?.action, entry?.expiresAt, entry?.userId]);
  return label;
}

export function usePlayerRights(): PlayerRights {
  const room = useRoomStore((s) => s.room);
  const userId = useRoomStore(roomUserId);
  const isAdmin = useRoomStore(roomIsAdmin);
  const hasItem = usePlaybackStore((s) => s.currentPlaylistItem !== null);
  const queued = useQueueStore((s) => s.playlistItems.length > 0);
  const restriction = useRestrictionLabel();
  const host = isHost(room, userId);
  return {
    room,
    isHost: host,
    restriction,
    canPlay: !!room && (room.mode !== 'host' || host) && (hasItem || queued),
    canSkip: hasItem && skipRight(room, userId, isAdmin, restriction !== null),
  };
}
