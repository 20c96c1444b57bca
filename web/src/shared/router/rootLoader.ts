import type { RouterCore } from './core';
import { createFetcher } from './fetchers';
import type { Navigator } from './navigator';
import { registerRevalidator, revalidationArgs } from './revalidation';
import type { RouteModule } from './types';

export interface RootOptions {
  module: RouteModule;
  /** The root loader's route, "/resources/root". */
  loaderPath: string;
  id?: string;
  /** Receives the root data each time a reload succeeds. */
  onData?: (data: unknown) => void;
}

/**
 * The root data loader as a revalidator: when the root module allows it, loads the root route with
 * a fresh fetcher and hands on the data of the newest load that ended without error.
 */
export function registerRootLoader(core: RouterCore, main: Navigator, root: RootOptions) {
  let seq = 0;
  registerRevalidator(core, root.id ?? 'root', async (args) => {
    const url = new URL(root.loaderPath, core.history.href());
    if (root.module.shouldRevalidate) {
      try {
        if (root.module.shouldRevalidate(revalidationArgs(url, args)) === false) return;
      } catch {
        return;
      }
    }
    const mine = ++seq;
    const fetcher = createFetcher(core, main, false);
    try {
      await fetcher.load(url.href);
      const result = fetcher.getSnapshot();
      if (mine === seq && !result.error && result.loaded) root.onData?.(result.data);
    } finally {
      fetcher.dispose();
    }
  });
}
