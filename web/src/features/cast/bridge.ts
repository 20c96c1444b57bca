import { pageBridge, type DesktopCast } from '../../shared/desktop/bridge';

/** The page bridge's Cast member, as the native Cast commands offer it. */
export type CastBridge = DesktopCast;

export function castBridge(win: Window = window): CastBridge | null {
  return pageBridge(win)?.cast ?? null;
}

/** Casting runs through the desktop edition's native commands only. */
export function isCastSupported(win: Window = window): boolean {
  return win.navigator.userAgent.includes('QuibDesktop') && castBridge(win) !== null;
}
