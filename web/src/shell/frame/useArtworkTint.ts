import { useEffect, useRef } from 'preact/hooks';
import { dominantHue, hueAlong, TINT_SAMPLE_SIZE, TINT_TRANSITION_MS } from './artworkTint';

const PALETTE_ATTRIBUTE = 'data-artwork-palette';
const HUE_PROPERTY = '--cover-hue';

function clearTint(root: HTMLElement) {
  root.removeAttribute(PALETTE_ATTRIBUTE);
  root.style.removeProperty(HUE_PROPERTY);
}

function showHue(root: HTMLElement, hue: number) {
  const rounded = String(Math.round(hue * 10) / 10);
  root.setAttribute(PALETTE_ATTRIBUTE, rounded);
  root.style.setProperty(HUE_PROPERTY, rounded);
}

function imageHue(image: HTMLImageElement): number | null {
  const canvas = document.createElement('canvas');
  canvas.width = TINT_SAMPLE_SIZE;
  canvas.height = TINT_SAMPLE_SIZE;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) return null;
  context.drawImage(image, 0, 0, TINT_SAMPLE_SIZE, TINT_SAMPLE_SIZE);
  try {
    return dominantHue(context.getImageData(0, 0, TINT_SAMPLE_SIZE, TINT_SAMPLE_SIZE).data);
  } catch {
    // An artwork host without CORS headers taints the canvas.
    return null;
  }
}

/** Whenever the page is visible, since a hidden page may not load or draw anything. */
function whenVisible(run: () => void): () => void {
  if (document.visibilityState === 'visible') {
    run();
    return () => undefined;
  }
  const onChange = () => {
    if (document.visibilityState !== 'visible') return;
    document.removeEventListener('visibilitychange', onChange);
    run();
  };
  document.addEventListener('visibilitychange', onChange);
  return () => document.removeEventListener('visibilitychange', onChange);
}

/** Tints the page after the playing item's artwork while the setting is on. */
export function useArtworkTint(enabled: boolean, thumbnailUrl: string | null | undefined): void {
  const shownHue = useRef<number | null>(null);
  useEffect(() => {
    const root = document.documentElement;
    const reset = () => {
      shownHue.current = null;
      clearTint(root);
    };
    if (!enabled || !thumbnailUrl) {
      reset();
      return;
    }
    let live = true;
    let frame = 0;
    const moveTo = (hue: number) => {
      const from = shownHue.current;
      const reduced = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
      shownHue.current = hue;
      if (from === null || from === hue || reduced) return showHue(root, hue);
      const start = performance.now();
      const step = (now: number) => {
        if (!live) return;
        const progress = Math.min(1, (now - start) / TINT_TRANSITION_MS);
        showHue(root, hueAlong(from, hue, progress));
        if (progress < 1) frame = requestAnimationFrame(step);
      };
      frame = requestAnimationFrame(step);
    };
    const stopWaiting = whenVisible(() => {
      const image = new Image();
      image.crossOrigin = 'anonymous';
      image.onload = () => {
        if (!live) return;
        const hue = imageHue(image);
        if (hue === null) reset();
        else moveTo(hue);
      };
      image.onerror = () => live && reset();
      image.src = thumbnailUrl;
    });
    return () => {
      live = false;
      stopWaiting();
      cancelAnimationFrame(frame);
    };
  }, [enabled, thumbnailUrl]);
}
