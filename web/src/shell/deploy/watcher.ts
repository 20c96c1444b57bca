import { isScriptAddress } from '../../shared/router/addresses';
import { createMatcher } from '../../shared/router/match';
import { deploymentSessionKey } from '../../shared/storage/keys';
import { readSession, writeSession } from '../../shared/storage/guarded';
import { MANIFEST_PATH, parseManifest, type DeploymentManifest } from './manifest';

export const FETCH_TIMEOUT_MS = 2_000;
export const CHECK_INTERVAL_MS = 30_000;

export interface WatcherSettings {
  /** The running build's record. */
  deployment: DeploymentManifest;
  manifestURL?: string;
  timeoutMs?: number;
  intervalMs?: number;
  /** Loads an address as a new document; the page's own location by default. */
  reload?: (target: URL, sameAddress: boolean) => void;
  fetch?: typeof fetch;
  now?: () => number;
  /** The page's address. */
  here?: () => URL;
}

export interface DeploymentWatcher {
  changed(address: string | URL | null, force?: boolean): Promise<boolean>;
  known(address: string | URL | null): boolean;
  reload(address: string | URL, allowed?: () => boolean): boolean;
  dispose(): void;
}

function routeFingerprint(manifest: DeploymentManifest, path: string): string | null {
  const routes = manifest.routes ?? [];
  const match = createMatcher(routes)(path);
  return match ? match.route.fingerprint : null;
}

/** Whether going to `target` needs a new document under `manifest`. */
export function needsNewDocument(
  build: DeploymentManifest,
  manifest: DeploymentManifest | null,
  target: URL | null,
  force: boolean,
): boolean {
  if (!manifest || manifest.version === build.version) return false;
  if (
    force ||
    !target ||
    build.shared === undefined ||
    !build.routes ||
    manifest.shared !== build.shared ||
    !manifest.routes
  )
    return true;
  const before = routeFingerprint(build, target.pathname);
  const after = routeFingerprint(manifest, target.pathname);
  return before === null || after === null || before !== after;
}

/**
 * Compares the running build with the deployment the server offers now. Checks share one fetch at
 * a time and reuse an answer for 30 s; a failed, slow or malformed answer counts as no change.
 */
export function createDeploymentWatcher(settings: WatcherSettings): DeploymentWatcher {
  const here = settings.here ?? (() => new URL(window.location.href));
  const now = settings.now ?? (() => Date.now());
  const fetchFn = settings.fetch ?? ((input, init) => fetch(input, init));
  const timeoutMs = settings.timeoutMs ?? FETCH_TIMEOUT_MS;
  const intervalMs = settings.intervalMs ?? CHECK_INTERVAL_MS;
  const build = settings.deployment;
  const manifestURL = new URL(settings.manifestURL ?? build.manifestURL ?? MANIFEST_PATH, here()).href;
  const guardKey = deploymentSessionKey(manifestURL, build.version);
  let manifest: DeploymentManifest | null = null;
  let lastCheck: number | null = null;
  let running: { forced: boolean; done: Promise<void> } | null = null;
  let controller: AbortController | null = null;
  let disposed = false;

  const toURL = (address: string | URL | null) => {
    if (address === null) return null;
    try {
      return new URL(address, here());
    } catch {
      return null;
    }
  };

  async function fetchManifest(): Promise<void> {
    const abort = new AbortController();
    controller = abort;
    const timer = setTimeout(() => abort.abort(), timeoutMs);
    try {
      const response = await fetchFn(manifestURL, {
        cache: 'no-store',
        signal: abort.signal,
        credentials: 'same-origin',
      });
      if (response.ok) {
        const parsed = parseManifest(await response.json());
        if (parsed) manifest = parsed;
      }
    } catch {
      // No answer: nothing changed as far as this page can tell.
    } finally {
      clearTimeout(timer);
      if (controller === abort) controller = null;
      lastCheck = now();
    }
  }

  async function refresh(force: boolean): Promise<void> {
    if (disposed) return;
    if (!force && lastCheck !== null && now() - lastCheck < intervalMs) return;
    if (running) {
      const waited = running;
      await waited.done;
      // A forced check that waited for an unforced one finding the running version asks again.
      if (force && !waited.forced && (!manifest || manifest.version === build.version)) return refresh(true);
      return;
    }
    const job = { forced: force, done: fetchManifest() };
    running = job;
    try {
      await job.done;
    } finally {
      if (running === job) running = null;
    }
  }

  return {
    async changed(address, force = false) {
      await refresh(force);
      return needsNewDocument(build, manifest, toURL(address), force);
    },
    known: (address) => needsNewDocument(build, manifest, toURL(address), false),
    reload(address, allowed = () => true) {
      if (disposed || !allowed()) return false;
      const target = toURL(address);
      const current = here();
      if (!target || target.origin !== current.origin || (target.protocol !== 'http:' && target.protocol !== 'https:'))
        return false;
      if (readSession(guardKey) !== null) return false;
      if (isScriptAddress(target.href)) return false;
      // Without a guard that holds, a version that keeps failing would reload the page forever.
      if (!writeSession(guardKey, '1') || readSession(guardKey) !== '1') return false;
      const same = target.href === current.href;
      if (settings.reload) settings.reload(target, same);
      else if (same) window.location.reload();
      else window.location.assign(target.href);
      return true;
    },
    dispose() {
      disposed = true;
      controller?.abort();
    },
  };
}
