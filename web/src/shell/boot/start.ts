import { showToast } from '../../shared/api/toast';
import { readLocal } from '../../shared/storage/guarded';
import { LOCAL_KEYS } from '../../shared/storage/keys';
import { markDesktopStarting } from '../../shared/storage/local';
import { readRoomReminder, roomPath } from '../../shared/storage/reminder';
import { useAutoRejoinStore } from '../../shared/storage/stores';
import { isFloatingWindow } from '../../shared/api/rootData';

export const SAFE_START_TOAST = 'Quib stopped responding, so it reopened in your Library.';
export const UNFINISHED_START_TOAST = 'Quib did not finish opening last time, so it started in your Library.';

export interface StartStepResult {
  /** The address the page goes on with (path, query, fragment). */
  address: string;
  rejoined: boolean;
}

const queryName = (piece: string) => {
  const name = piece.split('=', 1)[0]!.replace(/\+/g, ' ');
  try {
    return decodeURIComponent(name);
  } catch {
    return name;
  }
};

/** The query without its "safe" parameters; every other piece stays as it was written. */
function withoutSafe(search: string): { safe: boolean; search: string } {
  const pieces = search.replace(/^\?/, '').split('&');
  const kept = pieces.filter((piece) => queryName(piece) !== 'safe');
  if (kept.length === pieces.length) return { safe: false, search };
  return { safe: true, search: kept.filter((piece) => piece !== '').join('&') };
}

/**
 * The main window's start: safe start, the five-second start marker and auto-rejoin. A start that
 * did not live five seconds (or was asked to start safely) stays in the library, since going back
 * into the same room may be what stopped it.
 */
export function desktopStartStep(win: Window = window): StartStepResult | null {
  if (isFloatingWindow(win.navigator.userAgent)) return null;
  const url = new URL(win.location.href);
  const { safe, search } = withoutSafe(url.search);
  url.search = search;

  const rejoinStored = readLocal(LOCAL_KEYS.autoRejoin) !== null;
  const unfinished = markDesktopStarting();
  if (!rejoinStored) useAutoRejoinStore.getState().setEnabled(true);

  const roomId = readRoomReminder();
  const target =
    useAutoRejoinStore.getState().enabled && roomId && url.pathname === '/library' && url.search === ''
      ? roomPath(roomId)
      : null;

  if (target && safe) showToast(SAFE_START_TOAST, 'info');
  else if (target && unfinished) showToast(UNFINISHED_START_TOAST, 'info');

  const rejoin = target !== null && !safe && !unfinished;
  const address = rejoin ? target : url.pathname + url.search + url.hash;
  const currentAddress = win.location.pathname + win.location.search + win.location.hash;
  if (address !== currentAddress) win.history.replaceState(win.history.state, '', address);
  return { address, rejoined: rejoin };
}
