import type { RefObject } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { usePlaybackStore } from './store';

/** Redraws come at each whole second of position, but never closer together than this. */
export const PROGRESS_MIN_REDRAW_MS = 100;

/** Minutes and two-digit seconds; minutes keep counting past the hour, as a player's clock does. */
export function clockText(ms: number): string {
  const seconds = Number.isFinite(ms) ? Math.max(0, Math.floor(ms / 1_000)) : 0;
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export interface ProgressView {
  elapsed: string;
  duration: string;
  /** 0..1 of the bar. */
  fraction: number;
}

/** What the progress shows at a position; without a duration both ends read "0:00". */
export function progressView(positionMs: number, durationSeconds: number | null | undefined): ProgressView {
  const total =
    durationSeconds && durationSeconds > 0 && Number.isFinite(durationSeconds) ? durationSeconds * 1_000 : 0;
  if (total === 0) return { elapsed: '0:00', duration: '0:00', fraction: 0 };
  const position = Math.min(Math.max(0, positionMs), total);
  return { elapsed: clockText(position), duration: clockText(total), fraction: position / total };
}

/** Time until the position reaches its next whole second, kept at least `PROGRESS_MIN_REDRAW_MS` away. */
export function nextRedrawDelay(positionMs: number): number {
  const into = ((Math.floor(positionMs) % 1_000) + 1_000) % 1_000;
  return Math.max(PROGRESS_MIN_REDRAW_MS, 1_000 - into);
}

export interface ProgressElements {
  elapsed: HTMLElement | null;
  duration: HTMLElement | null;
  bar: HTMLElement | null;
}

/**
 * Writes the progress straight into its elements from the authoritative position, once per whole
 * second while playing and visible: the store does not tick on the desktop, and a store update per
 * second would re-render the whole transport.
 */
export function useProgressWriter(): {
  elapsed: RefObject<HTMLSpanElement | null>;
  duration: RefObject<HTMLSpanElement | null>;
  bar: RefObject<HTMLDivElement | null>;
} {
  const elapsed = useRef<HTMLSpanElement>(null);
  const duration = useRef<HTMLSpanElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const draw = () => {
      clearTimeout(timer);
      timer = undefined;
      const store = usePlaybackStore.getState();
      const position = store.getAuthoritativePositionMs();
      const view = progressView(position, store.currentPlaylistItem?.duration);
      writeProgress({ elapsed: elapsed.current, duration: duration.current, bar: bar.current }, view);
      if (store.isPlaying && document.visibilityState !== 'hidden' && view.fraction < 1 && store.currentPlaylistItem) {
        timer = setTimeout(draw, nextRedrawDelay(position));
      }
    };
    draw();
    const unsubscribe = usePlaybackStore.subscribe((state, previous) => {
      if (
        state.isPlaying !== previous.isPlaying ||
        state.currentPlaylistItem !== previous.currentPlaylistItem ||
        state.authoritativePlayback !== previous.authoritativePlayback ||
        state.authoritativeClientReferenceTime !== previous.authoritativeClientReferenceTime
      ) {
        draw();
      }
    });
    document.addEventListener('visibilitychange', draw);
    return () => {
      clearTimeout(timer);
      unsubscribe();
      document.removeEventListener('visibilitychange', draw);
    };
  }, []);
  return { elapsed, duration, bar };
}

export function writeProgress(elements: ProgressElements, view: ProgressView): void {
  if (elements.elapsed && elements.elapsed.textContent !== view.elapsed) elements.elapsed.textContent = view.elapsed;
  if (elements.duration && elements.duration.textContent !== view.duration)
    elements.duration.textContent = view.duration;
  if (elements.bar) elements.bar.style.transform = `scaleX(${view.fraction})`;
}
