import { BRIDGE_PROPERTY, type PageBridge } from '../shared/desktop/bridge';

/**
 * Puts a page bridge where the page finds the desktop's. Tests give only the members they drive:
 * the others stay absent, as they are for a page that the bridge does not serve them to.
 */
export function installDesktop(members: Partial<PageBridge>, win: Window = window): void {
  Object.defineProperty(win, BRIDGE_PROPERTY, { value: members, configurable: true });
}

export function removeDesktop(win: Window = window): void {
  Reflect.deleteProperty(win, BRIDGE_PROPERTY);
}
