import type { PlausibleConfig, PlausibleRequestPayload } from '@plausible-analytics/tracker';
import { readLocal } from '../storage/guarded';
import { LOCAL_KEYS } from '../storage/keys';
import { publicAddress, SERVICE_ORIGIN } from '../api/serviceAddresses';

// Analytics report pages under the service's origin, not under the local server.
export { SERVICE_ORIGIN };
export const ACTIVITIES_ENDPOINT = '/api/v1/activities';
const APP_PLATFORM = 'native-webview';

export type WindowKind = 'main' | 'floating' | 'tray';

export interface DesktopProperties {
  platform: string;
  version: string;
  window: WindowKind;
}

/** Do Not Track, Global Privacy Control, or the page's own opt-out flag. */
export function trackingRefused(win: Window = window): boolean {
  const nav = win.navigator as Navigator & { globalPrivacyControl?: boolean; msDoNotTrack?: string };
  const dnt = nav.doNotTrack ?? (win as Window & { doNotTrack?: string }).doNotTrack ?? nav.msDoNotTrack;
  if (dnt === '1' || dnt === 'yes') return true;
  if (nav.globalPrivacyControl === true) return true;
  return readLocal(LOCAL_KEYS.plausibleIgnore) === 'true';
}

const isTrayPath = (path: string) => path.startsWith('/desktop/tray');

/** The event as it is sent, or null when it must not leave the page. */
export function prepareEvent(
  payload: PlausibleRequestPayload,
  desktop: DesktopProperties | undefined,
  win: Window = window,
): PlausibleRequestPayload | null {
  if (trackingRefused(win)) return null;
  let url: URL;
  try {
    url = new URL(payload.u);
  } catch {
    return desktop ? null : payload;
  }
  if (desktop && (desktop.window === 'tray' || isTrayPath(url.pathname))) return null;
  const address = publicAddress(url);
  return address === url.href ? payload : { ...payload, u: address };
}

export function analyticsProperties(desktop: DesktopProperties | undefined, surface?: string): Record<string, string> {
  if (!desktop) return { surface: surface ?? 'web', app_platform: 'browser' };
  return {
    surface: 'desktop',
    app_platform: APP_PLATFORM,
    device_class: 'desktop',
    app_version: desktop.version,
    desktop_version: desktop.version,
    desktop_os: desktop.platform,
    desktop_window: desktop.window,
  };
}

function afterLoad(win: Window): Promise<void> {
  return new Promise((resolve) => {
    const frames = () => win.requestAnimationFrame(() => win.requestAnimationFrame(() => resolve()));
    if (win.document.readyState === 'complete') frames();
    else win.addEventListener('load', frames, { once: true });
  });
}

/**
 * Page statistics through the bundled tracker; no tracker script is ever fetched, and events go to
 * the service through the local relay. Any failure is swallowed: statistics never break a page.
 */
export async function startAnalytics(
  desktop: DesktopProperties | undefined,
  win: Window = window,
  loadTracker: () => Promise<{ init(config: PlausibleConfig): void }> = () => import('@plausible-analytics/tracker'),
): Promise<boolean> {
  try {
    if (trackingRefused(win)) return false;
    if (desktop?.window === 'tray') return false;
    if (desktop && isTrayPath(win.location.pathname)) return false;
    await afterLoad(win);
    if (trackingRefused(win)) return false;
    const tracker = await loadTracker();
    tracker.init({
      domain: new URL(SERVICE_ORIGIN).hostname,
      endpoint: ACTIVITIES_ENDPOINT,
      outboundLinks: true,
      captureOnLocalhost: desktop !== undefined,
      logging: false,
      bindToWindow: false,
      customProperties: analyticsProperties(desktop),
      transformRequest: (payload) => prepareEvent(payload, desktop, win),
    });
    return true;
  } catch {
    return false;
  }
}
