// Native menus as the tests see them: popup-menu windows on the X display, their entries through
// assistive technologies (AT-SPI, so the program must run with its accessibility bridge), keys.
import path from 'node:path';
import { repoRoot } from './paths.mjs';
import { waitFor } from './wait.mjs';

const MENU_ENTRIES = path.join(repoRoot, 'tests', 'e2e', 'tools', 'menu_entries.py');

/** What the program needs in its environment for `shownEntries`. */
export const AT_BRIDGE_ENV = { NO_AT_BRIDGE: '0', GTK_A11Y: '' };

/** Ids of the shown popup menus (GTK gives their windows the popup-menu type). */
export async function openMenus(sb) {
  const tree = await sb.run('xwininfo', ['-root', '-children']);
  const ids = [...tree.stdout.matchAll(/^\s+(0x[0-9a-f]+)/gim)].map((m) => Number(m[1]));
  const menus = [];
  for (const id of ids) {
    const type = await sb.x11.prop(id, '_NET_WM_WINDOW_TYPE').catch(() => null);
    if (type?.includes('_NET_WM_WINDOW_TYPE_POPUP_MENU') && (await sb.x11.isViewable(id).catch(() => false)))
      menus.push(id);
  }
  return menus;
}

export const waitForMenu = (sb, open = true) =>
  waitFor(async () => ((await openMenus(sb)).length > 0) === open,
    { timeoutMs: 10_000, what: open ? 'a menu to open' : 'the menu to close' });

export const key = (sb, ...keys) => sb.run('xdotool', ['key', '--delay', '30', ...keys]);

/** The entries of the open menus: [{ name, enabled, submenu }] in menu order. */
export async function shownEntries(sb) {
  const r = await sb.run('/usr/bin/python3', [MENU_ENTRIES, 'quib-desktop']);
  if (r.code !== 0) throw new Error(`menu_entries.py failed: ${r.stderr}`);
  return JSON.parse(r.stdout);
}
