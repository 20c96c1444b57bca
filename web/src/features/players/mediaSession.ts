import { useEffect, useRef } from 'preact/hooks';
import type { PlaylistItem } from '../../shared/api/records';

export const ANCHOR_RATE = 8_000;
export const SHORT_ANCHOR_BYTES = 64_000;
/** The longest anchor kept in memory: ten minutes of 8 kHz, 8-bit audio (4.8 MB). */
export const ANCHOR_MAX_SECONDS = 600;
const RIFF_MAX = 4_294_967_259;

/** Whether the system must see the item's true length through the anchor's own length. */
export function mirrorsDuration(userAgent: string): boolean {
  return /Gecko\/|Firefox\//.test(userAgent) || (userAgent.includes('QuibDesktop/') && !/Windows/.test(userAgent));
}

/** The anchor's sample bytes for an item (an even count). */
export function anchorLength(durationSeconds: number, mirror: boolean): number {
  if (!mirror || !(durationSeconds > 0)) return SHORT_ANCHOR_BYTES;
  const seconds = Math.min(durationSeconds, ANCHOR_MAX_SECONDS);
  const bytes = 2 * Math.round((seconds * ANCHOR_RATE) / 2);
  return bytes > 0 && bytes <= RIFF_MAX ? bytes : SHORT_ANCHOR_BYTES;
}

/** A silent (or, for Gecko, faintly waving) mono 8-bit PCM WAV file of `length` sample bytes. */
export function anchorWav(length: number, wave = false): Uint8Array<ArrayBuffer> {
  const data = new Uint8Array(44 + length);
  const view = new DataView(data.buffer);
  const ascii = (at: number, text: string) => [...text].forEach((c, i) => (data[at + i] = c.charCodeAt(0)));
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + length, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, ANCHOR_RATE, true);
  view.setUint32(28, ANCHOR_RATE, true);
  view.setUint16(32, 1, true);
  view.setUint16(34, 8, true);
  ascii(36, 'data');
  view.setUint32(40, length, true);
  for (let n = 0; n < length; n++) data[44 + n] = wave ? 128 + Math.round(Math.sin((n * Math.PI) / 4)) : 128;
  return data;
}

export interface MediaSessionInput {
  item: PlaylistItem | null;
  isPlaying: boolean;
  /** Position at `reference` (page clock). */
  positionMs: number;
  reference: number;
  resetVersion: number;
  canSkip: boolean;
  onPlay(): void;
  onPause(): void;
  onNext(): void;
  onPrevious(): void;
}

type Session = MediaSession & { setPositionState?: (state?: MediaPositionState) => void };

function session(): Session | null {
  return typeof navigator !== 'undefined' && 'mediaSession' in navigator ? (navigator.mediaSession as Session) : null;
}

const attempt = (run: () => void) => {
  try {
    run();
  } catch {
    // Browsers differ in which actions and fields they take.
  }
};

/** The position state of an item; without a duration the state is cleared, as no position can show. */
export function positionState(item: PlaylistItem | null, positionMs: number): MediaPositionState | undefined {
  if (!item || !(item.duration > 0)) return undefined;
  const position = Math.min(Math.max(0, positionMs / 1_000), item.duration);
  return { duration: item.duration, playbackRate: 1, position };
}

const livePosition = (input: MediaSessionInput) =>
  input.positionMs + (input.isPlaying ? Math.max(0, Date.now() - input.reference) : 0);

/** The system's media controls and now-playing display follow the room. */
export function useMediaSession(input: MediaSessionInput): void {
  const latest = useRef(input);
  latest.current = input;
  const anchor = useRef<HTMLAudioElement | null>(null);
  const anchorUrl = useRef<string | null>(null);
  const mirror = typeof navigator !== 'undefined' && mirrorsDuration(navigator.userAgent);
  const gecko = typeof navigator !== 'undefined' && /Gecko\/|Firefox\//.test(navigator.userAgent);
  const { item, isPlaying, positionMs, reference, resetVersion } = input;
  const length = anchorLength(item?.duration ?? 0, mirror);

  // The anchor: an audio element that plays while the room plays, so the system shows the session.
  useEffect(() => {
    if (!session() || !item) return;
    const url = URL.createObjectURL(new Blob([anchorWav(length, gecko)], { type: 'audio/wav' }));
    const audio = new Audio(url);
    audio.loop = true;
    audio.volume = gecko ? 0.0000005 : 0;
    anchor.current = audio;
    anchorUrl.current = url;
    return () => {
      audio.pause();
      audio.removeAttribute('src');
      audio.load();
      URL.revokeObjectURL(url);
      anchor.current = null;
      anchorUrl.current = null;
    };
  }, [item !== null, length]);

  const installHandlers = () => {
    const media = session();
    if (!media) return;
    const on = (action: MediaSessionAction, handler: MediaSessionActionHandler | null) =>
      attempt(() => media.setActionHandler(action, handler));
    on('play', () => latest.current.onPlay());
    on('pause', () => latest.current.onPause());
    on('nexttrack', latest.current.canSkip ? () => latest.current.onNext() : null);
    on('previoustrack', () => latest.current.onPrevious());
    for (const action of ['seekto', 'seekforward', 'seekbackward'] as MediaSessionAction[]) on(action, null);
  };

  const syncAnchor = () => {
    const audio = anchor.current;
    if (!audio) return;
    if (latest.current.isPlaying) {
      if (mirror && latest.current.item) {
        const wanted = (livePosition(latest.current) / 1_000) % (length / ANCHOR_RATE);
        if (Math.abs(audio.currentTime - wanted) > 0.75) attempt(() => (audio.currentTime = wanted));
      }
      void audio.play().catch(() => undefined);
    } else {
      audio.pause();
    }
  };

  useEffect(() => {
    const media = session();
    if (!media) return;
    if (!item) {
      attempt(() => (media.metadata = null));
      attempt(() => (media.playbackState = 'none'));
      attempt(() => media.setPositionState?.());
      return;
    }
    attempt(() => {
      const artwork = item.thumbnailUrl ? [{ src: item.thumbnailUrl }] : [];
      media.metadata = new MediaMetadata({ title: item.title, artist: item.publisher ?? '', album: 'Quib', artwork });
    });
  }, [item?.id, item?.title]);

  useEffect(() => {
    const media = session();
    if (!media || !item) return;
    attempt(() => (media.playbackState = isPlaying ? 'playing' : 'paused'));
    attempt(() => media.setPositionState?.(positionState(item, livePosition(latest.current))));
    syncAnchor();
  }, [item?.id, isPlaying, positionMs, reference, resetVersion]);

  useEffect(() => {
    installHandlers();
  }, [input.canSkip]);

  useEffect(() => {
    // A press or focus may be what the browser needs before the anchor can play.
    const wake = () => {
      installHandlers();
      if (latest.current.isPlaying) syncAnchor();
    };
    window.addEventListener('pointerdown', wake, true);
    window.addEventListener('keydown', wake, true);
    window.addEventListener('focus', wake, true);
    return () => {
      window.removeEventListener('pointerdown', wake, true);
      window.removeEventListener('keydown', wake, true);
      window.removeEventListener('focus', wake, true);
      const media = session();
      if (!media) return;
      attempt(() => (media.metadata = null));
      attempt(() => (media.playbackState = 'none'));
      attempt(() => media.setPositionState?.());
      for (const action of ['play', 'pause', 'nexttrack', 'previoustrack'] as MediaSessionAction[]) {
        attempt(() => media.setActionHandler(action, null));
      }
    };
  }, []);
}
