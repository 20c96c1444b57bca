import { showMenu, type MenuAt, type MenuItem } from '../../shared/desktop/nativeMenu';
import { copyWithToast, publicLink } from './shareLink';

/** The share menu's own entries, then the caller's; `link` is already the public one. */
export function shareMenuItems(link: string, extra: readonly MenuItem[] = []): MenuItem[] {
  return [
    { id: 'copy', label: 'Copy Link', accelerator: 'Shift+CmdOrCtrl+C' },
    { type: 'share', id: 'share', label: 'Share', url: link },
    ...extra,
  ];
}

/**
 * Shows the share menu for a link and carries out "Copy Link" itself; answers the chosen id, so the
 * caller can act on its own entries. The native side opens the share entry's link itself.
 */
export async function openShareMenu(link: string, at: MenuAt, extra: readonly MenuItem[] = []): Promise<string | null> {
  const shown = publicLink(link);
  const chosen = await showMenu(shareMenuItems(shown, extra), at);
  if (chosen === 'copy') await copyWithToast(shown);
  return chosen;
}
