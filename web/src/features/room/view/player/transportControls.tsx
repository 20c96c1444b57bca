import type { PlaylistItem, Room } from '../../../../shared/api/records';
import { Icon, type ICONS } from '../../../../shared/ui/icons';
import { pagePlatform, shortcutLabel } from '../../../../shared/ui/keys';
import { providerLinkOf } from '../../../players/providerLinks';
import { skipCurrent, useRoomSession } from '../../session';
import { togglePlaying } from './controls';
import { useProgressWriter } from '../../../playback/progress';
import { usePlayerRights } from './rights';
import { usePlaybackStore } from '../../../playback/store';
import { useVolumeStore } from '../../../playback/volume';
import { isWatchRoom } from '../../roomWords';

// The pieces both transports and the floating window show: the buttons, artwork, titles and volume.

/** One wheel step over the volume control moves it this much. */
export const WHEEL_VOLUME_STEP = 5;

export const UNKNOWN_ARTIST = 'Unknown Artist';

/** The volume after one wheel event: up is louder, clamped to 0..100. */
export function wheelVolume(volume: number, deltaY: number): number {
  if (deltaY === 0 || !Number.isFinite(deltaY)) return volume;
  return Math.min(100, Math.max(0, volume + (deltaY < 0 ? WHEEL_VOLUME_STEP : -WHEEL_VOLUME_STEP)));
}

export const emptyRoomTexts = (room: Pick<Room, 'roomType'> | null) =>
  isWatchRoom(room?.roomType) ? 'Add a video to start watching' : 'Add a song to start listening';

export const controlButton =
  'flex items-center justify-center rounded-full text-[var(--theme-text)] transition-colors hover:bg-[var(--theme-bg-hover)] disabled:cursor-default disabled:opacity-35 disabled:hover:bg-transparent';

export function RoundButton(props: {
  label: string;
  title?: string;
  icon: keyof typeof ICONS;
  onClick(): void;
  disabled?: boolean;
  size?: 'sm' | 'md' | 'lg';
  pressed?: boolean;
  filled?: boolean;
}) {
  const size = props.size ?? 'md';
  const box =
    size === 'lg'
      ? 'h-10 w-10 bg-[var(--theme-text)] !text-[var(--theme-bg-surface)] hover:!bg-[var(--theme-text)] hover:scale-105'
      : size === 'sm'
        ? 'h-7 w-7'
        : 'h-8 w-8';
  return (
    <button
      type="button"
      class={`${controlButton} ${box} ${props.pressed ? '!text-[var(--theme-accent)]' : ''}`}
      aria-label={props.label}
      title={props.title ?? props.label}
      aria-pressed={props.pressed}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      <Icon name={props.icon} size={size === 'lg' ? 18 : size === 'sm' ? 14 : 16} filled={props.filled} />
    </button>
  );
}

/** Play or pause, as the Space key does; off while the user cannot play. */
export function PlayPauseButton({ size = 'lg' }: { size?: 'sm' | 'md' | 'lg' }) {
  const rights = usePlayerRights();
  const isPlaying = usePlaybackStore((s) => s.isPlaying);
  const label = isPlaying ? 'Pause' : 'Play';
  return (
    <RoundButton
      label={label}
      title={`${label} (Space)`}
      icon={isPlaying ? 'pause' : 'play'}
      filled={!isPlaying}
      size={size}
      disabled={!rights.canPlay}
      onClick={togglePlaying}
    />
  );
}

export function SkipButton({ label = 'Skip', size = 'md' }: { label?: string; size?: 'sm' | 'md' }) {
  const rights = usePlayerRights();
  const skipping = useRoomSession((s) => s.skipping);
  const title = `${label} (${shortcutLabel('⌘→', pagePlatform())})`;
  return (
    <RoundButton
      label={label}
      title={title}
      icon="next"
      size={size}
      disabled={!rights.canSkip || skipping}
      onClick={() => void skipCurrent()}
    />
  );
}

/** The item's picture, or the room type's sign when it has none. */
export function Artwork({
  item,
  size,
  room,
}: {
  item: PlaylistItem | null;
  size: number;
  room: Pick<Room, 'roomType'> | null;
}) {
  const style = { width: `${size}px`, height: `${size}px` };
  if (item?.thumbnailUrl) {
    // Shown once it has loaded (the page's artwork rule), so a picture that fails leaves the tile.
    return (
      <span style={style} class="shrink-0 overflow-hidden rounded-md bg-[var(--theme-bg-raised)]">
        <img
          key={item.thumbnailUrl}
          src={item.thumbnailUrl}
          alt=""
          width={size}
          height={size}
          class="h-full w-full object-cover opacity-0 transition-opacity"
          data-artwork
          data-transport-artwork
        />
      </span>
    );
  }
  return (
    <span
      style={style}
      class="flex shrink-0 items-center justify-center rounded-md bg-[var(--theme-bg-raised)] text-[var(--theme-text-muted)]"
      aria-hidden="true"
    >
      <Icon name={isWatchRoom(room?.roomType) ? 'video' : 'music'} size={Math.round(size / 2.4)} />
    </span>
  );
}

/** "Open in YouTube" for the item, when it has a safe provider page. */
export function ProviderLink({ item }: { item: PlaylistItem }) {
  const link = providerLinkOf(item);
  if (!link) return null;
  return (
    <a
      href={link.url}
      target="_blank"
      rel="noreferrer noopener"
      class="inline-flex shrink-0 items-center text-[var(--theme-text-muted)] hover:text-[var(--theme-text)]"
      aria-label={`Open in ${link.name}`}
      title={`Open in ${link.name}`}
      data-provider-link
    >
      <Icon name="external" size={13} />
    </a>
  );
}

/** Title and publisher of what plays, or what to do when nothing does. */
export function NowPlayingText({ room, compact = false }: { room: Pick<Room, 'roomType'> | null; compact?: boolean }) {
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  if (!item) {
    return (
      <div class="min-w-0">
        <p class="truncate text-sm font-semibold" data-now-title>
          Nothing playing
        </p>
        {compact ? null : <p class="truncate text-xs text-[var(--theme-text-muted)]">{emptyRoomTexts(room)}</p>}
      </div>
    );
  }
  return (
    <div class="min-w-0">
      <div class="flex min-w-0 items-center gap-1.5">
        <p class="truncate text-sm font-semibold" title={item.title} data-now-title>
          {item.title}
        </p>
        <ProviderLink item={item} />
      </div>
      <p class="truncate text-xs text-[var(--theme-text-muted)]" data-now-publisher>
        {item.publisher || UNKNOWN_ARTIST}
      </p>
    </div>
  );
}

/** Elapsed time, bar and length, written straight into the elements once per second. */
export function Progress() {
  const { elapsed, duration, bar } = useProgressWriter();
  return (
    <div
      class="flex w-full items-center gap-2.5 text-[0.7rem] tabular-nums text-[var(--theme-text-muted)]"
      data-progress
    >
      <span ref={elapsed} class="w-10 text-right" data-progress-elapsed>
        0:00
      </span>
      <div class="relative h-1 min-w-0 flex-1 overflow-hidden rounded-full bg-[var(--theme-bg-hover)]">
        <div
          ref={bar}
          class="transport-progress-fill absolute inset-0 rounded-full bg-[var(--theme-text)]"
          style={{ transform: 'scaleX(0)' }}
        />
      </div>
      <span ref={duration} class="w-10" data-progress-duration>
        0:00
      </span>
    </div>
  );
}

/** Mute button and slider; the wheel over either moves the level by 5. */
export function VolumeControl({ compact = false }: { compact?: boolean }) {
  const volume = useVolumeStore((s) => s.volume);
  const onWheel = (event: WheelEvent) => {
    event.preventDefault();
    const store = useVolumeStore.getState();
    store.setVolume(wheelVolume(store.volume, event.deltaY));
  };
  const muted = volume === 0;
  return (
    <div class="flex items-center gap-1.5" onWheel={onWheel} data-volume-control>
      <RoundButton
        label={muted ? 'Unmute player' : 'Mute player'}
        icon={muted ? 'mute' : 'volume'}
        size="sm"
        onClick={() => (muted ? useVolumeStore.getState().unmute() : useVolumeStore.getState().mute())}
      />
      <input
        type="range"
        min={0}
        max={100}
        step={1}
        value={volume}
        aria-label="Player volume"
        aria-valuetext={`${volume} percent`}
        title={`${volume}%`}
        class={`range-player-volume ${compact ? 'w-16' : 'w-20 max-lg:hidden'}`}
        style={{ '--fill': `${volume}%` }}
        onInput={(event) => useVolumeStore.getState().setVolume(Number(event.currentTarget.value))}
      />
    </div>
  );
}
