import type { Navigator, RouterCore, Token } from './core';
import type { RouteModule, Snapshot } from './types';

export type { DeferredReload, Navigator, Token } from './core';
import { RouteError, ROUTER_ERRORS } from './values';

export interface RouteTarget {
  url: string;
  path: string;
  params: Record<string, string>;
}

const EMPTY: Snapshot = {
  url: '',
  path: '',
  params: {},
  state: 'idle',
  loaded: false,
  data: undefined,
  actionData: undefined,
  error: undefined,
};

export function makeNavigator(core: RouterCore, id: string, isMain: boolean, track = true): Navigator {
  const nav: Navigator = {
    id,
    main: isMain,
    snapshot: EMPTY,
    listeners: new Set(),
    token: null,
    hasLoaded: false,
    shown: false,
    pending: null,
    submitting: 0,
    lastAddress: null,
    unregister: null,
    track,
    deferredReload: null,
  };
  core.navigators.add(nav);
  return nav;
}

export function publish(nav: Navigator, snapshot: Snapshot) {
  nav.snapshot = snapshot;
  for (const listener of [...nav.listeners]) listener();
}

/** Starts a new load of the navigator, cancelling the one before. */
export function begin(nav: Navigator, revalidation = false): Token {
  nav.token?.controller.abort(new RouteError(ROUTER_ERRORS.cancelled));
  const token = { controller: new AbortController(), revalidation };
  nav.token = token;
  return token;
}

/** Whether the load is still the navigator's newest; a superseded load's results are dropped. */
export const isCurrent = (core: RouterCore, nav: Navigator, token: Token) => nav.token === token && !core.disposed;

/** Ends the load with the state "idle"; the main navigator's update goes through the view wrapper. */
export function finishIdle(
  core: RouterCore,
  nav: Navigator,
  token: Token,
  patch: Partial<Snapshot>,
  module?: RouteModule,
) {
  if (!isCurrent(core, nav, token)) return;
  nav.token = null;
  const entry = nav.pending?.entry;
  nav.pending = null;
  const next = { ...nav.snapshot, ...patch, state: 'idle' as const };
  const update = () => {
    if (nav.main && entry !== undefined) core.shownEntry = entry;
    nav.shown = true;
    publish(nav, next);
  };
  if (nav.main) {
    const wrap = module?.viewTransition;
    core.viewUpdate(() => (wrap ? wrap(update) : update()));
  } else {
    update();
  }
}

/** Ends the load with an error of the route. */
export function fail(core: RouterCore, nav: Navigator, token: Token, error: unknown, target?: RouteTarget) {
  if (!isCurrent(core, nav, token)) return;
  if (nav.main && core.holds > 0 && nav.shown) {
    // The deployment watcher is deciding whether a reload explains this: keep the page, and the load
    // as the pending one, until it has decided; a newer load supersedes it meanwhile.
    core.heldFailure = () => finishIdle(core, nav, token, { ...target, error, loaded: false, data: undefined });
    return;
  }
  finishIdle(core, nav, token, { ...target, error, loaded: false, data: undefined });
}
