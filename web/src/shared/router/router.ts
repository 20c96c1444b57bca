import { isSubmitting, type RouterCore, type RouterHooks } from './core';
import { createFetcher } from './fetchers';
import { browserHistory, type RouterHistory } from './history';
import { createMatcher } from './match';
import { createRouteModules } from './modules';
import { load, navigate, onHistoryMove, reloadOnRevalidation } from './navigation';
import { makeNavigator } from './navigator';
import { createPrefetchCache, prefetch } from './prefetch';
import { registerRevalidator, revalidateAll } from './revalidation';
import { registerRootLoader, type RootOptions } from './rootLoader';
import { createScrollPositions } from './scrollPositions';
import { submitWith, type SubmitTargetOptions } from './submission';
import type {
  EntryState,
  NavigateOptions,
  RevalidateArgs,
  Revalidator,
  RouteDefinition,
  RouteModule,
  Submittable,
} from './types';

export interface RouterOptions {
  routes: readonly RouteDefinition[];
  root?: RootOptions;
  history?: RouterHistory;
  /** The build's deployment record, for the deployment watcher. */
  deployment?: unknown;
}

export interface LocationInfo {
  url: string;
  state: unknown;
  key: string;
}

/**
 * The page router: one main navigator that keeps the history and the shown page in step, fetchers
 * beside it, the revalidators and the prefetch cache. The parts live in the modules named after
 * them; this gathers them into the operations the views and the boot use.
 */
export function createRouter(options: RouterOptions) {
  const { routes } = options;
  const history = options.history ?? browserHistory();
  const core: RouterCore = {
    routes,
    history,
    match: createMatcher(routes),
    modules: createRouteModules(routes),
    prefetches: createPrefetchCache(),
    revalidators: new Map<string, Revalidator>(),
    scroll: createScrollPositions(history),
    hooks: {} as RouterHooks,
    navigators: new Set(),
    shownEntry: null,
    holds: 0,
    heldFailure: null,
    disposed: false,
    viewUpdate: (update) => update(),
  };
  let stopListening: (() => void) | null = null;

  const main = makeNavigator(core, 'main', true);
  registerRevalidator(
    core,
    main.id,
    reloadOnRevalidation(core, main, () => main.snapshot.url || null),
  );
  const root = options.root;
  if (root) registerRootLoader(core, main, root);

  const router = {
    routes,
    hooks: core.hooks,
    deployment: options.deployment,
    match: core.match,
    origin: () => new URL(history.href()).origin,
    getSnapshot: () => main.snapshot,
    subscribe(listener: () => void) {
      main.listeners.add(listener);
      return () => main.listeners.delete(listener);
    },
    /** The address being loaded, or null when idle. */
    pendingUrl: () => main.pending?.url ?? null,
    location(): LocationInfo {
      return { url: main.snapshot.url, state: core.shownEntry?.state ?? null, key: core.shownEntry?.key ?? 'initial' };
    },
    entry: (): EntryState | null => core.shownEntry,
    scrollPosition: (key: string) => core.scroll.get(key),
    moduleFor: (path: string): RouteModule | undefined => core.modules.forPath(path),
    rootModule: root?.module,
    /** Loads the start route's module; a failure is the start's failure. */
    async preloadStart(): Promise<void> {
      const m = core.match(new URL(history.href()).pathname);
      if (m) await core.modules.load(m.route);
    },
    async start(): Promise<void> {
      if (stopListening || core.disposed) return;
      stopListening = history.listen((href, entry) => onHistoryMove(core, main, href, entry));
      await load(core, main, history.href(), { mode: 'initial' });
    },
    navigate: (address: string | number, opts?: NavigateOptions) => navigate(core, main, address, opts),
    revalidate(reason: string | RevalidateArgs = 'revalidation'): Promise<void> {
      return revalidateAll(core, typeof reason === 'string' ? { reason } : reason, null);
    },
    registerRevalidator: (id: string, revalidator: Revalidator) => registerRevalidator(core, id, revalidator),
    prefetch(address: string): void {
      prefetch(core, main.snapshot.url || history.href(), address);
    },
    /** Loads a route's module ahead of a click. */
    preloadModule(address: string): void {
      try {
        const m = core.match(new URL(address, main.snapshot.url || history.href()).pathname);
        if (m) void core.modules.load(m.route).catch(() => undefined);
      } catch {
        // Nothing to preload.
      }
    },
    prefetchCount: () => core.prefetches.size(),
    createFetcher: () => createFetcher(core, main, true),
    submit(target: Submittable, opts: SubmitTargetOptions = {}) {
      return submitWith(core, main, main, target, opts);
    },
    /**
     * Keeps the shown page while a new error comes in; gives the release, which shows that error
     * after all when its load is still the newest.
     */
    hold(): () => void {
      core.holds++;
      let released = false;
      return () => {
        if (released) return;
        released = true;
        core.holds--;
        if (core.holds > 0) return;
        const deliver = core.heldFailure;
        core.heldFailure = null;
        deliver?.();
      };
    },
    /** Wraps every view update of a navigation (the boot's view transitions). */
    setViewUpdate(wrap: (update: () => void) => void) {
      core.viewUpdate = wrap;
    },
    isSubmitting: () => isSubmitting(core),
    dispose() {
      core.disposed = true;
      stopListening?.();
      for (const nav of core.navigators) nav.token?.controller.abort();
      core.prefetches.clear();
      core.revalidators.clear();
    },
  };
  return router;
}

export type Router = ReturnType<typeof createRouter>;
