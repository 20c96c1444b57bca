import { showToast } from '../../shared/api/toast';
import { publicAddress } from '../../shared/api/serviceAddresses';
import { roomPath } from '../../shared/storage/reminder';

export const LINK_COPIED = 'Link copied';
export const COPY_FAILED = 'Could not copy. Try again.';

/** A link as it is shown and copied: never the local server's address, which works on this machine only. */
export function publicLink(link: string, base: string = location.href): string {
  try {
    return publicAddress(new URL(link, base));
  } catch {
    return link;
  }
}

/** The address that opens a room for anyone. */
export function roomShareLink(roomId: string, base: string = location.href): string {
  return publicLink(roomPath(roomId), base);
}

/** Puts a text on the clipboard; false when the page may not or the write failed. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (typeof navigator === 'undefined' || !navigator.clipboard) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** Copies a text and says how that went; `copied` is the success toast's text. */
export async function copyWithToast(text: string, copied: string = LINK_COPIED): Promise<boolean> {
  const done = await copyText(text);
  if (done) showToast(copied, 'success');
  else showToast(COPY_FAILED, 'error');
  return done;
}
