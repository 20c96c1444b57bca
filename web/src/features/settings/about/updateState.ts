import { useEffect, useState } from 'preact/hooks';
import { pageBridge, type PageBridge } from '../../../shared/desktop/bridge';

export const UPDATE_EVENT = 'quib-update';

export const UPDATE_STATUSES = [
  'idle',
  'checking',
  'available',
  'downloading',
  'installing',
  'error',
  'disabled',
] as const;
export type UpdateStatus = (typeof UPDATE_STATUSES)[number];

/** Where self-update stands, as the native side reports it. */
export interface UpdateState {
  status: UpdateStatus;
  version: string | null;
  notes: string | null;
  progress: number | null;
  message: string;
}

/** What the update views take from the page bridge. */
export type UpdateBridge = Pick<
  PageBridge,
  'version' | 'releaseNotes' | 'platform' | 'updateState' | 'checkUpdate' | 'installUpdate'
>;

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);

/** The bridge's update members, or null outside the desktop client's main window. */
export function updateBridge(win: Window = window): UpdateBridge | null {
  const bridge = pageBridge(win);
  if (
    !bridge ||
    typeof bridge.updateState !== 'function' ||
    typeof bridge.checkUpdate !== 'function' ||
    typeof bridge.installUpdate !== 'function'
  ) {
    return null;
  }
  return {
    version: text(bridge.version),
    releaseNotes: text(bridge.releaseNotes),
    platform: text(bridge.platform),
    updateState: () => bridge.updateState(),
    checkUpdate: () => bridge.checkUpdate(),
    installUpdate: () => bridge.installUpdate(),
  };
}

/** A state as the bridge hands it over; anything that is not one reads as none. */
export function parseUpdateState(value: unknown): UpdateState | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  const status = UPDATE_STATUSES.find((known) => known === record.status);
  if (!status) return null;
  const progress =
    typeof record.progress === 'number' && Number.isFinite(record.progress)
      ? Math.min(100, Math.max(0, Math.round(record.progress)))
      : null;
  return {
    status,
    version: optionalText(record.version),
    notes: optionalText(record.notes),
    progress,
    message: text(record.message),
  };
}

function readState(bridge: UpdateBridge): UpdateState | null {
  try {
    return parseUpdateState(bridge.updateState());
  } catch {
    return null;
  }
}

/**
 * The latest update state: read from the bridge when the view mounts and again on every
 * "quib-update"; without the bridge there is nothing to show.
 */
export function useUpdateState(win: Window = window): { bridge: UpdateBridge | null; state: UpdateState | null } {
  const [bridge] = useState(() => updateBridge(win));
  const [state, setState] = useState(() => (bridge ? readState(bridge) : null));
  useEffect(() => {
    if (!bridge) return;
    const reread = () => setState(readState(bridge));
    reread();
    win.addEventListener(UPDATE_EVENT, reread);
    return () => win.removeEventListener(UPDATE_EVENT, reread);
  }, [bridge, win]);
  return { bridge, state };
}
