import type { RouterHistory } from './history';
import type { createMatcher } from './match';
import type { RouteModules } from './modules';
import type { ScrollPositions } from './scrollPositions';
import type { EntryState, Revalidator, RouteDefinition, Snapshot } from './types';
import type { Outcome } from './values';

/** One load of a navigator; a newer load replaces it and cancels its signal. */
export interface Token {
  controller: AbortController;
  /** Whether the load is a revalidation, which a revalidation may replace. */
  revalidation: boolean;
}

/** The address being loaded and the history entry it will show. */
interface Pending {
  url: string;
  entry: EntryState | null;
}

/** The main navigator or a fetcher: a snapshot, its listeners and the load in progress. */
export interface Navigator {
  id: string;
  main: boolean;
  snapshot: Snapshot;
  listeners: Set<() => void>;
  token: Token | null;
  hasLoaded: boolean;
  /** Shown at least once, so later loads keep showing it. */
  shown: boolean;
  pending: Pending | null;
  submitting: number;
  /** A fetcher's last loaded address, which its revalidations reload. */
  lastAddress: string | null;
  unregister: (() => void) | null;
  /** Whether a fetcher joins the revalidators once it has loaded. */
  track: boolean;
  /** A revalidation that came during a load of its own, run once that load has ended. */
  deferredReload: DeferredReload | null;
}

/** The latest revalidation waiting for a navigator's load; `done` settles once it has run. */
export interface DeferredReload {
  run: () => unknown;
  done: Promise<void>;
  finish: () => void;
}

/** What reloads when data may have changed: the main navigator, loaded fetchers, the root data. */
export type Revalidators = Map<string, Revalidator>;

/** Loads started ahead of a navigation, by origin, path and query. */
export interface PrefetchCache {
  /** The live entry's result for a navigation (which removes it), or null. */
  take(url: URL): Promise<Outcome> | null;
  /** Starts a load unless a live one exists; the oldest entry makes room. */
  start(url: URL, run: (signal: AbortSignal) => Promise<Outcome>): void;
  clear(): void;
  size(): number;
}

/** Hooks through which the deployment watcher steps in; each decides whether to go on. */
export interface RouterHooks {
  navigate?: (target: URL, proceed: () => Promise<void>) => Promise<void>;
  pop?: (target: URL, proceed: () => void) => void;
  /** Called as a submission starts; the function it gives is called when it ends. */
  submission?: () => () => void;
}

/** What the parts of one router share. */
export interface RouterCore {
  readonly routes: readonly RouteDefinition[];
  readonly history: RouterHistory;
  readonly match: ReturnType<typeof createMatcher<RouteDefinition>>;
  readonly modules: RouteModules;
  readonly prefetches: PrefetchCache;
  readonly revalidators: Revalidators;
  readonly scroll: ScrollPositions;
  readonly hooks: RouterHooks;
  /** The main navigator and every live fetcher. */
  readonly navigators: Set<Navigator>;
  /** The history entry of the page the views show. */
  shownEntry: EntryState | null;
  /** Active holds of the deployment watcher. */
  holds: number;
  /** The route error that came while held, delivered when the last hold ends without a reload. */
  heldFailure: (() => void) | null;
  disposed: boolean;
  /** Wraps every view update of a navigation. */
  viewUpdate: (update: () => void) => void;
}

/** The base that an address given to a navigator resolves against. */
export const baseOf = (core: RouterCore, nav: Navigator) => nav.pending?.url || nav.snapshot.url || core.history.href();

/** Whether some navigator runs a submission. */
export const isSubmitting = (core: RouterCore) => [...core.navigators].some((nav) => nav.submitting > 0);
