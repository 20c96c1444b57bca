/**
 * The desktop client's interface to its pages: the object that the page bridge script
 * (injected/pageBridge.ts) defines as `window.quibDesktop` in the main and floating windows. This
 * module is the only place that reaches it; the rest of the interface asks `pageBridge()`.
 *
 * Values the bridge only forwards (menu entries, now-playing reports, settings patches, update
 * states) are the native side's records: their forms belong to the modules that build or read them.
 */

export interface MenuPoint {
  x: number;
  y: number;
}

/** The main window's title bar; the floating window has none. */
export interface DesktopTitleBar {
  /** Sent once per document: later calls answer the first call's promise, failed or not. */
  install(): Promise<unknown>;
  popup(position: MenuPoint): Promise<unknown>;
  minimize(): Promise<unknown>;
  isMaximized(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  close(): Promise<unknown>;
}

/** The native Cast commands; each listener gets the messages of its own channel, in order. */
export interface DesktopCast {
  startDiscovery(onDevices: (devices: unknown) => void): Promise<unknown>;
  stopDiscovery(): Promise<unknown>;
  connect(deviceId: string, onEvent: (event: unknown) => void): Promise<unknown>;
  send(message: string): Promise<unknown>;
  disconnect(): Promise<unknown>;
}

export type FloatingAction = 'open' | 'close' | 'return';

/** The bridge object, its members in the order the bridge defines them. */
export interface PageBridge {
  readonly version: string;
  /** Markdown with the sections "### Features" and "### Fixes". */
  readonly releaseNotes: string;
  readonly platform: string;
  readonly titleBar?: DesktopTitleBar;
  /** The latest update state pushed by the native side (frozen), or null before the first. */
  updateState(): unknown;
  checkUpdate(): Promise<unknown>;
  installUpdate(): Promise<unknown>;
  /** Answers the chosen entry's id, or null. */
  menu(items: readonly unknown[], at?: MenuPoint | null): Promise<unknown>;
  settings(): Promise<unknown>;
  updateSettings(patch: Readonly<Partial<Record<string, boolean>>>): Promise<unknown>;
  openAccessibilitySettings(): Promise<unknown>;
  /** Advisory: returns nothing and never fails. */
  nowPlaying(state: unknown): void;
  floating(action: FloatingAction, roomId?: string | null): Promise<unknown>;
  /** Fills the screen with the window (true) or gives it back (false). */
  cinema(on: boolean): Promise<void>;
  readonly cast: DesktopCast;
}

/** The property the page bridge defines; nothing outside this folder names it. */
export const BRIDGE_PROPERTY = 'quibDesktop';

type BridgeWindow = Window & { [BRIDGE_PROPERTY]?: PageBridge };

/** The page bridge of a window, or null outside the desktop client (in a browser, in a frame). */
export function pageBridge(win: Window = window): PageBridge | null {
  return (win as BridgeWindow)[BRIDGE_PROPERTY] ?? null;
}
