import { menuPosition } from './titleBarBridge';
import { pageBridge, type MenuPoint, type PageBridge } from './bridge';

export type { MenuPoint };

export type MenuItemKind = 'normal' | 'separator' | 'checkbox' | 'radio' | 'share';

/**
 * One entry of a native context menu, as the bridge's `menu` takes it. The native side shows no
 * shortcut in a context menu; `accelerator` says which key the same action has elsewhere.
 */
export interface MenuItem {
  type?: MenuItemKind;
  id?: string;
  label?: string;
  accelerator?: string;
  enabled?: boolean;
  checked?: boolean;
  /** The link of a "share" entry: the native side opens it in the browser itself. */
  url?: string;
  submenu?: MenuItem[];
}

export const SEPARATOR: MenuItem = Object.freeze({ type: 'separator' });

/** An element (the menu opens below its left edge), a point in the page, or none (at the pointer). */
export type MenuAt = Element | MenuPoint | null | undefined;

function menuBridge(win: Window): Pick<PageBridge, 'menu'> | null {
  const bridge = pageBridge(win);
  return typeof bridge?.menu === 'function' ? bridge : null;
}

/** Just above an element, at its left edge (for a control at the bottom of the window). */
export function pointAbove(element: Element): MenuPoint {
  const rect = element.getBoundingClientRect();
  return { x: rect.left, y: rect.top - 6 };
}

function pointOf(at: MenuAt): MenuPoint | null {
  if (!at) return null;
  if (typeof Element !== 'undefined' && at instanceof Element) return menuPosition(at);
  const { x, y } = at as MenuPoint;
  return { x, y };
}

/**
 * Shows a native menu and answers the chosen entry's id: null when nothing was chosen, the menu
 * could not be shown, or there is no bridge (in a browser).
 */
export async function showMenu(items: MenuItem[], at?: MenuAt, win: Window = window): Promise<string | null> {
  const bridge = menuBridge(win);
  if (!bridge) return null;
  try {
    const chosen = await bridge.menu(items, pointOf(at));
    return typeof chosen === 'string' ? chosen : null;
  } catch {
    return null;
  }
}

/** Opens an address in the system browser: the page bridge hands other origins' links to it. */
export function openInBrowser(url: string, win: Window = window): void {
  win.open(url, '_blank', 'noopener');
}
