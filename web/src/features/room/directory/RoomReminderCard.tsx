import { useEffect, useRef, useState } from 'preact/hooks';
import { clearRoomReminder, loadRecents, type RecentRoomAnswer } from '../../../shared/storage/reminder';
import { useAutoRejoinStore } from '../../../shared/storage/stores';

export const REMINDER_REFRESH_MS = 30_000;

export interface RoomReminderCardProps {
  /** A room is open in this window: nothing to remind of. */
  roomActive: boolean;
  /** The home page is the first page of this document. */
  firstPage: boolean;
  onJoin(roomId: string): void;
  load?: () => Promise<RecentRoomAnswer | null>;
}

function nowPlaying(recent: RecentRoomAnswer): string {
  const item = recent.currentItem;
  if (!item) return 'Nothing playing right now';
  const what = [item.title, item.publisher].filter(Boolean).join(' · ');
  return `${recent.isPlaying ? 'Playing:' : 'Paused:'} ${what}`;
}

/** Offers to go back to the room that was open when the program last closed. */
export function RoomReminderCard({ roomActive, firstPage, onJoin, load = loadRecents }: RoomReminderCardProps) {
  const autoRejoin = useAutoRejoinStore((state) => state.enabled);
  const [recent, setRecent] = useState<RecentRoomAnswer | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const joined = useRef(false);
  const visible = !roomActive && !dismissed && firstPage;

  useEffect(() => {
    if (!visible) return;
    let live = true;
    const refresh = () => {
      void load().then((answer) => {
        if (live) setRecent(answer);
      });
    };
    refresh();
    const timer = setInterval(() => {
      if (document.visibilityState === 'visible') refresh();
    }, REMINDER_REFRESH_MS);
    const onVisibility = () => {
      if (document.visibilityState === 'visible') refresh();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      live = false;
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [visible, load]);

  useEffect(() => {
    if (visible && autoRejoin && recent && !joined.current) {
      joined.current = true;
      onJoin(recent.id);
    }
  }, [visible, autoRejoin, recent, onJoin]);

  if (!visible || !recent || autoRejoin) return null;

  return (
    <section class="flex items-center gap-3 rounded-lg border border-white/10 p-3" aria-label="Room reminder">
      <button type="button" class="min-w-0 flex-1 text-left" onClick={() => onJoin(recent.id)}>
        <span class="block truncate font-medium">Back to {recent.name}</span>
        <span class="block truncate text-sm opacity-80">{nowPlaying(recent)}</span>
        {recent.listenerCount > 0 && <span class="block text-xs opacity-60">{recent.listenerCount} listening</span>}
      </button>
      <button
        type="button"
        aria-label="Dismiss room reminder"
        onClick={() => {
          clearRoomReminder(recent.id);
          setDismissed(true);
        }}
      >
        ×
      </button>
    </section>
  );
}
