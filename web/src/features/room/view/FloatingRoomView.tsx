import type { Room } from '../../../shared/api/records';
import { Icon } from '../../../shared/ui/icons';
import { floatingCall } from '../../playback/floating';
import { usePlayerSlot } from '../../playback/playerSlot';
import { usePlaybackStore } from '../../playback/store';
import { PlayPauseButton, ProviderLink, SkipButton } from './player/transportControls';

/** The floating window's bar, a drag region: the controls, what plays, and the ways back or out. */
export function FloatingBar({ room }: { room: Room }) {
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  return (
    <footer
      class="desktop-drag flex h-14 shrink-0 items-center gap-2 border-t border-[var(--theme-border)] bg-[var(--theme-bg-panel)] px-2.5 backdrop-blur"
      aria-label="Floating player"
      data-floating-bar
    >
      <PlayPauseButton size="md" />
      <SkipButton label="Next" size="sm" />
      <div class="min-w-0 flex-1 px-1">
        <div class="flex min-w-0 items-center gap-1.5">
          <p class="truncate text-sm font-semibold" data-now-title>
            {item ? item.title : 'Nothing playing'}
          </p>
          {item ? <ProviderLink item={item} /> : null}
        </div>
        <p class="truncate text-xs text-[var(--theme-text-muted)]">{room.name}</p>
      </div>
      <button
        type="button"
        class="flex h-8 w-8 items-center justify-center rounded-full hover:bg-[var(--theme-bg-hover)]"
        aria-label={`Back to ${room.name} in Quib`}
        title="Back to Quib"
        onClick={() => void floatingCall('return')}
      >
        <Icon name="backToApp" size={15} />
      </button>
      <button
        type="button"
        class="flex h-8 w-8 items-center justify-center rounded-full hover:bg-[var(--theme-bg-hover)]"
        aria-label="Close player"
        title="Close (stops playback)"
        onClick={() => void floatingCall('close')}
      >
        <Icon name="close" size={15} />
      </button>
    </footer>
  );
}

/** The floating window's page: only the room's player and the floating bar. */
export function FloatingRoomView({ room }: { room: Room }) {
  const slot = usePlayerSlot<HTMLDivElement>();
  return (
    <main
      class="flex h-full min-h-0 flex-col bg-[var(--theme-stage)]"
      data-page="room"
      data-room-id={room.id}
      data-floating-view
    >
      <div ref={slot} class="relative min-h-0 flex-1" data-player-slot />
      <FloatingBar room={room} />
    </main>
  );
}
