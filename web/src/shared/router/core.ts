import type { RouterHistory } from './history';
import type { createMatcher } from './match';
import type { RouteModules } from './modules';
import type { Navigator } from './navigator';
import type { PrefetchCache } from './prefetch';
import type { Revalidators } from './revalidation';
import type { ScrollPositions } from './scrollPositions';
import type { EntryState, RouteDefinition } from './types';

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
