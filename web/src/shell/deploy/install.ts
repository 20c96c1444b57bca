import type { Router } from '../../shared/router/router';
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

  const dropPending = () => {
    const job = pending;
    pending = null;
    job?.release();
  };

  const attemptPending = () => {
    const job = pending;
    if (!job) return;
    // Anything newer (a navigation, a history move, a submission) supersedes it; a submission that
    // was under way when the check answered keeps it for when that submission ends.
    if (job.sequence !== sequence || router.pendingUrl() !== job.target.href) return dropPending();
    if (inFlight > 0 || router.isSubmitting()) return;
    pending = null;
    if (!watcher.reload(job.target)) job.release();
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

  // The failed load goes on to fail as it would without the watcher (so the module is fetched
  // again next time); the hold only keeps that error off the page until the check has answered.
  const onPreloadError = () => {
    const loading = router.pendingUrl();
    if (!loading) return;
    const mine = sequence;
    const release = router.hold();
    const target = new URL(loading);
    void watcher.changed(target, true).then(
      (changed) => {
        if (!changed || mine !== sequence) return release();
        dropPending();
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
    dropPending();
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
