import type { Router } from '../router/router';
import { createDeploymentWatcher, type DeploymentWatcher, type WatcherSettings } from './watcher';

const differs = (target: URL, shown: URL) => target.pathname !== shown.pathname || target.search !== shown.search;

/**
 * Puts the watcher in the router's way: a navigation or history move to a route whose code changed
 * loads as a new document, and a failed module load checks whether a newer build is the cause.
 */
export function installDeploymentWatcher(router: Router, settings: WatcherSettings, win: Window = window): () => void {
  const watcher: DeploymentWatcher = createDeploymentWatcher({ here: () => new URL(win.location.href), ...settings });
  const hooks = router.hooks;
  let sequence = 0;
  let inFlight = 0;
  let pending: { sequence: number; target: URL; release: () => void } | null = null;
  const shown = () => new URL(router.getSnapshot().url || win.location.href);
  const background = (target: URL) => void watcher.changed(target).catch(() => undefined);

  const attemptPending = () => {
    const job = pending;
    if (!job) return;
    const loading = router.pendingUrl();
    const done = watcher.reload(job.target, () => job.sequence === sequence && inFlight === 0 && !router.isSubmitting() && loading === job.target.href);
    pending = null;
    if (!done) job.release();
  };

  hooks.submission = () => {
    sequence++;
    inFlight++;
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      inFlight--;
      attemptPending();
    };
  };

  hooks.navigate = async (target, proceed) => {
    const mine = ++sequence;
    const from = shown();
    if (target.origin === from.origin && differs(target, from)) {
      if (watcher.known(target) && watcher.reload(target, () => mine === sequence && inFlight === 0)) return;
      background(target);
    }
    if (mine === sequence) await proceed();
  };

  hooks.pop = (target, proceed) => {
    const mine = ++sequence;
    const from = shown();
    if (target.origin === from.origin && differs(target, from) && watcher.known(target) && inFlight === 0) {
      if (watcher.reload(target)) return;
      if (mine === sequence) proceed();
      return;
    }
    background(target);
    proceed();
  };

  const onPreloadError = (event: Event) => {
    const loading = router.pendingUrl();
    if (!loading) return;
    event.preventDefault();
    const mine = sequence;
    const release = router.hold();
    const target = new URL(loading);
    void watcher.changed(target, true).then(
      (changed) => {
        if (!changed || mine !== sequence) return release();
        pending = { sequence: mine, target, release };
        attemptPending();
      },
      () => release(),
    );
  };
  win.addEventListener('vite:preloadError', onPreloadError);

  const dispose = router.dispose;
  const uninstall = () => {
    delete hooks.submission;
    delete hooks.navigate;
    delete hooks.pop;
    win.removeEventListener('vite:preloadError', onPreloadError);
    pending?.release();
    pending = null;
    watcher.dispose();
    router.dispose = dispose;
  };
  router.dispose = () => {
    uninstall();
    dispose();
  };
  return uninstall;
}

/** At a start whose route module could not load: a newer build may be why, so load it once. */
export async function reloadForFailedStart(settings: WatcherSettings, win: Window = window): Promise<void> {
  const watcher = createDeploymentWatcher({ here: () => new URL(win.location.href), ...settings });
  try {
    if (await watcher.changed(win.location.href, true)) watcher.reload(win.location.href);
  } finally {
    watcher.dispose();
  }
}
