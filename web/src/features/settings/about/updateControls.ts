import type { UpdateBridge, UpdateState, UpdateStatus } from './updateState';

export interface UpdateButton {
  label: string;
  enabled: boolean;
}

const BUTTONS: Record<UpdateStatus, UpdateButton> = {
  idle: { label: 'Check for Updates', enabled: true },
  checking: { label: 'Checking…', enabled: false },
  available: { label: 'Update & Restart', enabled: true },
  downloading: { label: 'Downloading…', enabled: false },
  installing: { label: 'Restarting…', enabled: false },
  error: { label: 'Check for Updates', enabled: true },
  disabled: { label: 'Check for Updates', enabled: false },
};

/** The settings button for a status; before the first state arrives it reads as idle. */
export function updateButton(status: UpdateStatus | undefined): UpdateButton {
  return BUTTONS[status ?? 'idle'];
}

/** What the button does for a status: install a found update, check, or nothing while busy. */
export function runUpdateAction(bridge: UpdateBridge, status: UpdateStatus | undefined): Promise<unknown> | null {
  if (!updateButton(status).enabled) return null;
  // Failures come back as the next update state; the promise has nothing to add.
  const call = status === 'available' ? bridge.installUpdate() : bridge.checkUpdate();
  return call.catch(() => null);
}

export interface SidebarUpdateEntry {
  title: string;
  detail: string | null;
  enabled: boolean;
}

const releaseName = (version: string | null) => (version ? `Quib ${version}` : 'Quib');

/** The sidebar's update entry, shown only while an update is found, downloading or installing. */
export function sidebarUpdateEntry(state: UpdateState | null): SidebarUpdateEntry | null {
  switch (state?.status) {
    case 'available':
      return {
        title: 'Update Available',
        detail: `${releaseName(state.version)} · Click to update and restart`,
        enabled: true,
      };
    case 'downloading':
      return {
        title: 'Downloading Update…',
        detail: releaseName(state.version) + (state.progress === null ? '' : ` · ${state.progress}%`),
        enabled: false,
      };
    case 'installing':
      return { title: 'Restarting…', detail: null, enabled: false };
    default:
      return null;
  }
}
