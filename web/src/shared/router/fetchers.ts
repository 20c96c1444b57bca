import type { RouterCore } from './core';
import { load, reloadOnRevalidation } from './navigation';
import { makeNavigator, type Navigator } from './navigator';
import { registerRevalidator } from './revalidation';
import { submitWith, type SubmitTargetOptions } from './submission';
import type { Snapshot, Submittable } from './types';
import { RouteError, ROUTER_ERRORS } from './values';

/** A detached load and submission with its own snapshot; it never touches the history. */
export interface Fetcher {
  getSnapshot(): Snapshot;
  subscribe(listener: () => void): () => void;
  load(address: string): Promise<void>;
  submit(target: Submittable, options?: SubmitTargetOptions): Promise<void>;
  dispose(): void;
}

let fetcherCount = 0;

/** A fetcher; with `track` it joins the revalidators once it has loaded. */
export function createFetcher(core: RouterCore, main: Navigator, track = true): Fetcher {
  const nav = makeNavigator(core, `fetcher:${++fetcherCount}`, false, track);
  return {
    getSnapshot: () => nav.snapshot,
    subscribe(listener) {
      nav.listeners.add(listener);
      return () => nav.listeners.delete(listener);
    },
    async load(address) {
      const done = load(core, nav, address, { mode: 'fetch' });
      if (nav.track && !nav.unregister) {
        nav.unregister = registerRevalidator(
          core,
          nav.id,
          reloadOnRevalidation(core, nav, () => nav.lastAddress),
        );
      }
      return done;
    },
    submit: (target, opts = {}) => submitWith(core, main, nav, target, opts),
    dispose() {
      nav.token?.controller.abort(new RouteError(ROUTER_ERRORS.cancelled));
      nav.token = null;
      nav.unregister?.();
      // A revalidation waiting for this fetcher's load will not run: nobody waits for it any longer.
      nav.deferredReload?.finish();
      nav.deferredReload = null;
      nav.listeners.clear();
      core.navigators.delete(nav);
    },
  };
}
