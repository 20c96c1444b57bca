import type { SettingsEntry } from './settingsIndex';

export const HIGHLIGHT_CLASS = 'settings-highlight';
export const HIGHLIGHT_MS = 1_600;

export function prefersReducedMotion(win: Window = window): boolean {
  try {
    return typeof win.matchMedia === 'function' && win.matchMedia('(prefers-reduced-motion: reduce)').matches;
  } catch {
    return false;
  }
}

/**
 * Brings a setting into view once its tab shows it: centred (a section from its top), focused, and
 * briefly highlighted; reduced motion jumps there without the highlight.
 */
export function revealSetting(entry: Pick<SettingsEntry, 'id' | 'section'>, doc: Document = document): boolean {
  const element = doc.getElementById(entry.id);
  if (!element) return false;
  const still = prefersReducedMotion(doc.defaultView ?? window);
  element.scrollIntoView?.({ block: entry.section ? 'start' : 'center', behavior: still ? 'auto' : 'smooth' });
  element.focus({ preventScroll: true });
  if (!still) {
    element.classList.add(HIGHLIGHT_CLASS);
    setTimeout(() => element.classList.remove(HIGHLIGHT_CLASS), HIGHLIGHT_MS);
  }
  return true;
}
