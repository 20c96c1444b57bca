import type { ComponentChildren } from 'preact';
import type { Room } from '../../../../shared/api/records';
import type { FloatingRoom } from '../../../../shared/ui/desktopUi';
import { Icon, type ICONS } from '../../../../shared/ui/icons';
import { CastButton } from '../../../cast/CastButton';
import { Link } from '../../../../shared/router/components';
import { useRoomStore, roomUsersCount } from '../../stores';
import type { InspectorPanel } from '../inspector';
import { resyncPlayback } from './controls';
import { usePlayerRights } from './rights';
import { usePlaybackStore } from '../../../playback/store';
import { roomPath } from '../../../../shared/storage/reminder';
import {
  Artwork,
  NowPlayingText,
  PlayPauseButton,
  Progress,
  RoundButton,
  SkipButton,
  VolumeControl,
} from './transportControls';

const INSPECTOR_TOGGLES: { panel: InspectorPanel; label: string; icon: keyof typeof ICONS }[] = [
  { panel: 'queue', label: 'Up Next', icon: 'queue' },
  { panel: 'chat', label: 'Chat', icon: 'chat' },
  { panel: 'people', label: 'People', icon: 'people' },
];

export interface InspectorToggles {
  open: boolean;
  panel: InspectorPanel;
  toggle(panel: InspectorPanel): void;
}

function InspectorButtons({ inspector }: { inspector: InspectorToggles }) {
  const listeners = useRoomStore(roomUsersCount);
  return (
    <div class="flex items-center gap-0.5" role="group" aria-label="Inspector">
      {INSPECTOR_TOGGLES.map(({ panel, label, icon }) => {
        const pressed = inspector.open && inspector.panel === panel;
        return (
          <button
            key={panel}
            type="button"
            class={`flex h-8 items-center gap-1.5 rounded-md px-2 text-xs font-medium transition-colors hover:bg-[var(--theme-bg-hover)] ${pressed ? 'bg-[var(--theme-bg-raised)] text-[var(--theme-accent)]' : 'text-[var(--theme-text-muted)] hover:text-[var(--theme-text)]'}`}
            aria-label={label}
            aria-pressed={pressed}
            title={label}
            onClick={() => inspector.toggle(panel)}
            data-inspector-toggle={panel}
          >
            <Icon name={icon} size={15} />
            {panel === 'people' ? (
              <span class="tabular-nums" data-listeners>
                {listeners}
              </span>
            ) : null}
          </button>
        );
      })}
    </div>
  );
}

function Divider() {
  return <span class="mx-1 h-5 w-px shrink-0 bg-[var(--theme-border)]" aria-hidden="true" />;
}

export interface TransportBarProps {
  room: Room;
  inspector: InspectorToggles;
  onPopOut: ((room: FloatingRoom) => void) | null;
  children?: ComponentChildren;
}

/** The main window's transport: what plays, the controls, progress, the inspector and volume. */
export function TransportBar({ room, inspector, onPopOut }: TransportBarProps) {
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  const localChanges = usePlaybackStore((s) => s.hasLocalPlaybackChanges);
  const rights = usePlayerRights();
  return (
    <footer
      class="flex h-[4.75rem] shrink-0 items-center gap-4 border-t border-[var(--theme-border)] bg-[var(--theme-bg-panel)] px-4 backdrop-blur"
      aria-label="Transport"
      data-transport
    >
      <div class="flex min-w-0 flex-[1_1_0] items-center gap-3">
        <Artwork item={item} size={44} room={room} />
        <NowPlayingText room={room} />
        {rights.isHost ? (
          <span
            class="shrink-0 rounded-full border border-[var(--theme-accent)] px-2 py-0.5 text-[0.65rem] font-semibold uppercase tracking-wide text-[var(--theme-accent)]"
            data-hosting
          >
            Hosting
          </span>
        ) : null}
      </div>
      <div class="flex min-w-48 max-w-[30rem] flex-[1.3_1_0] flex-col items-center gap-1">
        <div class="flex items-center gap-2">
          {localChanges && !rights.isHost ? (
            <button
              type="button"
              class="flex h-7 items-center gap-1.5 rounded-full border border-[var(--theme-border)] px-2.5 text-xs font-medium text-[var(--theme-text-muted)] hover:bg-[var(--theme-bg-hover)] hover:text-[var(--theme-text)]"
              aria-label="Resync playback"
              title="Resync playback with room"
              onClick={() => void resyncPlayback()}
            >
              <Icon name="resync" size={13} />
              Resync
            </button>
          ) : null}
          <PlayPauseButton />
          <SkipButton />
        </div>
        <Progress />
      </div>
      <div class="flex flex-none items-center justify-end gap-1">
        <InspectorButtons inspector={inspector} />
        <Divider />
        <CastButton roomId={room.id} />
        {onPopOut ? (
          <RoundButton
            label="Open floating player"
            icon="popout"
            size="sm"
            onClick={() => onPopOut({ id: room.id, name: room.name })}
          />
        ) : null}
        <VolumeControl />
      </div>
    </footer>
  );
}

/** The minimised room's bar: play or pause, skip, title, pop-out and a small volume control. */
export function CompactTransport({
  room,
  onPopOut,
  onClose,
}: {
  room: Room;
  onPopOut: ((room: FloatingRoom) => void) | null;
  onClose(): void;
}) {
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  return (
    <div
      class="flex h-14 shrink-0 items-center gap-3 border-t border-[var(--theme-border)] bg-[var(--theme-bg-panel)] px-3 backdrop-blur"
      aria-label="Now playing"
      data-mini-player={room.id}
    >
      <Link
        to={roomPath(room.id)}
        class="flex min-w-0 flex-1 items-center gap-2.5"
        title={`Back to ${room.name}`}
        data-mini-room-link
      >
        <Artwork item={item} size={36} room={room} />
        <span class="min-w-0">
          <span class="block truncate text-sm font-semibold">{item?.title ?? room.name}</span>
          <span class="block truncate text-xs text-[var(--theme-text-muted)]">
            {item ? room.name : 'Nothing playing'}
          </span>
        </span>
      </Link>
      <PlayPauseButton size="md" />
      <SkipButton size="sm" />
      {onPopOut ? (
        <RoundButton
          label="Open floating player"
          icon="popout"
          size="sm"
          onClick={() => onPopOut({ id: room.id, name: room.name })}
        />
      ) : null}
      <VolumeControl compact />
      <RoundButton label="Close player" icon="close" size="sm" onClick={onClose} />
    </div>
  );
}
