import { pageBridge } from '../desktop/bridge';

/** The page bridge's Cast member, as the native Cast commands offer it. */
export interface CastBridge {
  startDiscovery(onDevices: (devices: unknown) => void): Promise<unknown>;
  stopDiscovery(): Promise<unknown>;
  connect(deviceId: string, onEvent: (event: unknown) => void): Promise<unknown>;
  send(message: string): Promise<unknown>;
  disconnect(): Promise<unknown>;
}

export function castBridge(win: Window = window): CastBridge | null {
  return pageBridge(win)?.cast ?? null;
}

/** Casting runs through the desktop edition's native commands only. */
export function isCastSupported(win: Window = window): boolean {
  return win.navigator.userAgent.includes('QuibDesktop') && castBridge(win) !== null;
}
