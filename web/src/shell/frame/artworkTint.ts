/** Pixels drawn for the tint: the artwork at this many pixels a side. */
export const TINT_SAMPLE_SIZE = 32;
export const HUE_BINS = 36;
export const TINT_TRANSITION_MS = 800;

const MIN_ALPHA = 128;
const MIN_CHROMA = 20;

function hueOf(r: number, g: number, b: number, max: number, chroma: number): number {
  let hue: number;
  if (max === r) hue = ((g - b) / chroma) % 6;
  else if (max === g) hue = (b - r) / chroma + 2;
  else hue = (r - g) / chroma + 4;
  return (hue * 60 + 360) % 360;
}

/**
 * The artwork's dominant hue in degrees (a multiple of 10), or null when it has no colour to speak
 * of. Pixels count by their chroma, so greys and near-transparent edges do not pull the hue.
 */
export function dominantHue(rgba: ArrayLike<number>): number | null {
  const weights = new Array<number>(HUE_BINS).fill(0);
  let any = false;
  for (let i = 0; i + 3 < rgba.length; i += 4) {
    const r = rgba[i]!,
      g = rgba[i + 1]!,
      b = rgba[i + 2]!,
      a = rgba[i + 3]!;
    if (a < MIN_ALPHA) continue;
    const max = Math.max(r, g, b);
    const chroma = max - Math.min(r, g, b);
    if (chroma < MIN_CHROMA) continue;
    const bin = Math.floor(hueOf(r, g, b, max, chroma) / (360 / HUE_BINS)) % HUE_BINS;
    weights[bin]! += chroma;
    any = true;
  }
  if (!any) return null;
  let best = 0;
  let bestScore = -1;
  for (let bin = 0; bin < HUE_BINS; bin++) {
    const score = weights[bin]! + 0.5 * (weights[(bin + HUE_BINS - 1) % HUE_BINS]! + weights[(bin + 1) % HUE_BINS]!);
    if (score > bestScore) {
      best = bin;
      bestScore = score;
    }
  }
  return best * (360 / HUE_BINS);
}

/** The hue a fraction of the way from one to the other, along the shorter way round. */
export function hueAlong(from: number, to: number, progress: number): number {
  const delta = ((to - from + 540) % 360) - 180;
  const eased = progress <= 0 ? 0 : progress >= 1 ? 1 : progress * progress * (3 - 2 * progress);
  return (from + delta * eased + 360) % 360;
}
