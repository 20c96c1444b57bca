import type { PlaylistItem, Source } from '../../shared/api/records';

/** The options and callbacks that both provider players take. */
export interface ProviderPlayerProps {
  allowUnmutedAutoplay: boolean;
  /** Desktop: never show a click prompt, never give up starting. */
  autoplayOnly: boolean;
  isVisible: boolean;
  fill?: boolean;
  volume: number;
  preloadPlaylistItem?: PlaylistItem | null;
  onLocalPlay?(): void;
  onLocalPause?(): void;
  onLocalSeek?(ms: number): void;
  onLocalAlignmentChange?(aligned: boolean): void;
  onEnded?(): void;
  onProviderError?(itemId: string, code: string | null): void;
  onNeedsUserGestureChange?(needed: boolean): void;
}

export const ALIGNMENT_WINDOW_MS = 2_000;

// One provider plays at a time: a player that starts pauses the players of the other provider.
const pausers = new Map<Source, Set<() => void>>();

export function registerPauser(source: Source, pause: () => void): () => void {
  let set = pausers.get(source);
  if (!set) pausers.set(source, (set = new Set()));
  set.add(pause);
  return () => void set!.delete(pause);
}

export function pauseOtherProviders(source: Source): void {
  for (const [other, set] of pausers) {
    if (other === source) continue;
    for (const pause of set) {
      try {
        pause();
      } catch {
        // A player that is going away cannot be paused; nothing to stop.
      }
    }
  }
}

/** A provider error code as reported: a finite number as text, a short text, an object's code. */
export function normaliseErrorCode(value: unknown, fallback: string): string {
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value === 'string' && value.length >= 1 && value.length <= 128) return value;
  if (typeof value === 'object' && value !== null) {
    const { code, data } = value as { code?: unknown; data?: unknown };
    for (const candidate of [code, data]) {
      if (candidate === undefined || candidate === null || typeof candidate === 'object') continue;
      const normalised = normaliseErrorCode(candidate, '');
      if (normalised) return normalised;
    }
  }
  return fallback;
}

/** Whether the user already started playback on this page (a click counts for every player). */
export const playbackUnlocked = () =>
  typeof document !== 'undefined' && document.documentElement.dataset.playbackGestureUnlocked === 'true';

export function debugLog(...args: unknown[]): void {
  if (typeof document !== 'undefined' && document.documentElement.dataset.debug === 'true') console.debug(...args);
}
