import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { callOptions } from './endpoints';
import { DEFAULT_REMOTE_STATUS, type RemoteStatus } from './records';
import { api } from './service';

export interface SessionProfile {
  name: string;
}

/** The root data of every route in desktop mode. */
export interface DesktopRootData {
  desktop: true;
  floating: boolean;
  criticalCss: false;
  castCapable: false;
  debug: false;
  theme: 'light' | 'auto';
  embedBasePath: '/embed';
  cspNonce?: string;
  remoteStatus: RemoteStatus;
  sessionProfile: SessionProfile | null;
}

const userAgent = () => (typeof navigator === 'undefined' ? '' : navigator.userAgent);
export const isFloatingWindow = (ua = userAgent()) => ua.includes('QuibFloating');

export function defaultRootData(doc: Document = document): DesktopRootData {
  return {
    desktop: true,
    floating: isFloatingWindow(),
    criticalCss: false,
    castCapable: false,
    debug: false,
    theme: doc.documentElement.classList.contains('theme-light') ? 'light' : 'auto',
    embedBasePath: '/embed',
    remoteStatus: { ...DEFAULT_REMOTE_STATUS },
    sessionProfile: null,
  };
}

const isEmpty = (value: unknown) =>
  value === null || value === undefined || (typeof value === 'object' && Object.keys(value as object).length === 0);

/**
 * Both calls at once and without retries: a start must not wait out the retry pauses of a service
 * that is down; the defaults stand in for whatever failed.
 */
export async function loadRootData(signal?: AbortSignal): Promise<DesktopRootData> {
  const options = { ...callOptions.rootData, ...(signal && { signal }) };
  const [[sessionError, session], [remoteError, remote]] = await Promise.all([
    api.get('/sessions', {}, options),
    api.v2.get('/remotes', {}, options),
  ]);
  return {
    ...defaultRootData(),
    sessionProfile: sessionError || isEmpty(session) ? null : session,
    remoteStatus: remoteError || isEmpty(remote) ? { ...DEFAULT_REMOTE_STATUS } : remote,
  };
}

export const rootDataStore = createStore<{ data: DesktopRootData | null }>()(() => ({ data: null }));
export const publishRootData = (data: unknown) => rootDataStore.setState({ data: data as DesktopRootData });
export const useRootData = () => useStore(rootDataStore, (state) => state.data);

/**
 * Fetches the root data and publishes them in place of `shown`, unless the router reloaded them
 * meanwhile (after a profile post): those are newer. A failed fetch leaves what is shown.
 */
export async function replaceRootData(
  shown: DesktopRootData,
  load: () => Promise<DesktopRootData> = loadRootData,
): Promise<void> {
  try {
    const data = await load();
    if (rootDataStore.getState().data === shown) publishRootData(data);
  } catch {
    // The defaults stand in.
  }
}
