import { pageBridge, type DesktopTitleBar, type MenuPoint } from './bridge';

/** The main window's title bar as the page bridge offers it (present only in the main window). */
export type TitleBarBridge = DesktopTitleBar;

export function titleBarBridge(win: Window = window): TitleBarBridge | null {
  const bridge = pageBridge(win);
  return bridge?.titleBar ?? null;
}

/** The application menu opens just below the button, at its left edge. */
export function menuPosition(button: Element): MenuPoint {
  const rect = button.getBoundingClientRect();
  return { x: rect.left, y: rect.bottom + 4 };
}

/** Waits for the resizes to stop before asking, and lets only the newest answer through. */
export const MAXIMIZED_QUERY_DELAY_MS = 80;
