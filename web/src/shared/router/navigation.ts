import { isScriptAddress, withoutHash } from './addresses';
import { baseOf, type RouterCore } from './core';
import { runLoader } from './loaders';
import type { Match } from './match';
import { begin, fail, finishIdle, isCurrent, publish, type Navigator, type RouteTarget, type Token } from './navigator';
import { revalidates, shouldRevalidate } from './revalidation';
import type {
  EntryState,
  LoadReason,
  NavigateOptions,
  RevalidateArgs,
  Revalidator,
  RouteDefinition,
  Snapshot,
} from './types';
import { RouteError, ROUTER_ERRORS, type Outcome } from './values';

export const REDIRECT_LIMIT = 10;

export type Mode = 'navigate' | 'pop' | 'initial' | 'revalidate' | 'fetch' | 'submit';

export interface LoadOptions {
  mode: Mode;
  replace?: boolean;
  state?: unknown;
  preventScrollReset?: boolean;
  redirectsLeft?: number;
  revalidation?: RevalidateArgs;
  entry?: EntryState | null;
  /** Continues this load (a redirect) instead of starting a new one. */
  token?: Token;
}

const INITIAL_ENTRY: EntryState = { type: 'POP', state: null, key: 'initial', preventScrollReset: false };

let keyCounter = 0;
/** The current time in base 36 and a counter per document. */
const newKey = () => `${Date.now().toString(36)}-${++keyCounter}`;

/**
 * Resolves an address for a load: the route it matches, or null once the load has failed (script
 * address, no route, another origin) or left the document.
 */
export function resolveTarget(
  core: RouterCore,
  nav: Navigator,
  token: Token,
  address: string,
  mode: Mode,
): { url: URL; m: Match<RouteDefinition> } | null {
  const base = baseOf(core, nav);
  if (isScriptAddress(address, base)) {
    fail(core, nav, token, new RouteError(ROUTER_ERRORS.script));
    return null;
  }
  let url: URL;
  try {
    url = new URL(address, base);
  } catch {
    fail(core, nav, token, new RouteError(ROUTER_ERRORS.noRoute, { status: 404 }));
    return null;
  }
  if (url.origin !== new URL(core.history.href()).origin) {
    if (nav.main && (mode === 'navigate' || mode === 'submit')) {
      nav.token = null;
      core.history.leave(url.href);
      return null;
    }
    fail(core, nav, token, new RouteError(ROUTER_ERRORS.external));
    return null;
  }
  const m = core.match(url.pathname);
  if (!m) {
    fail(core, nav, token, new RouteError(ROUTER_ERRORS.noRoute, { status: 404 }));
    return null;
  }
  return { url, m };
}

/** Pushes or replaces the main navigator's history entry for a load, and gives the entry it shows. */
export function pushEntry(core: RouterCore, nav: Navigator, url: URL, opts: LoadOptions): EntryState | null {
  if (!nav.main) return null;
  const { history } = core;
  if (opts.mode === 'pop') return opts.entry ?? INITIAL_ENTRY;
  if (opts.mode === 'initial') {
    const entry = history.entry() ?? INITIAL_ENTRY;
    if (!history.entry() || history.href() !== url.href) history.replace(url.href, entry);
    return entry;
  }
  if (opts.mode !== 'navigate' && opts.mode !== 'submit') return core.shownEntry;
  const shownUrl = nav.pending?.url ?? nav.snapshot.url;
  if (url.href === shownUrl && !opts.replace) return core.shownEntry;
  if (core.shownEntry) core.scroll.save(core.shownEntry.key);
  const entry: EntryState = {
    type: opts.replace ? 'REPLACE' : 'PUSH',
    state: opts.state ?? null,
    key: newKey(),
    preventScrollReset: opts.preventScrollReset ?? false,
  };
  if (opts.replace) history.replace(url.href, entry);
  else history.push(url.href, entry);
  return entry;
}

/** Shows the address being loaded: the views keep the shown page and see only the state. */
function showLoading(
  nav: Navigator,
  url: URL,
  m: Match<RouteDefinition>,
  state: 'loading' | 'submitting',
  entry: EntryState | null,
) {
  nav.pending = { url: url.href, entry };
  if (nav.shown) {
    publish(nav, { ...nav.snapshot, state });
    return;
  }
  const samePattern = nav.snapshot.path === m.route.path;
  publish(nav, {
    ...nav.snapshot,
    url: url.href,
    path: m.route.path,
    params: m.params,
    state,
    ...(samePattern ? {} : { loaded: false, data: undefined }),
  });
}

function reasonOf(nav: Navigator, opts: LoadOptions): LoadReason {
  if (opts.mode === 'navigate' || opts.mode === 'pop') return 'navigation';
  if (opts.mode === 'fetch') return 'fetcher';
  // A reload after a submission tells its loader so (the room route then reloads its whole queue).
  if (opts.revalidation?.reason === 'action') return 'action';
  return nav.hasLoaded ? 'revalidation' : 'initial';
}

/** A load of a navigator (navigation, back or forward move, first load, revalidation, fetcher load). */
export async function load(core: RouterCore, nav: Navigator, address: string, opts: LoadOptions): Promise<void> {
  if (core.disposed) return;
  const token = opts.token ?? begin(nav, opts.mode === 'revalidate');
  const redirectsLeft = opts.redirectsLeft ?? REDIRECT_LIMIT;
  const resolved = resolveTarget(core, nav, token, address, opts.mode);
  if (!resolved) return;
  const { url, m } = resolved;
  const target = { url: url.href, path: m.route.path, params: m.params };

  const entry = pushEntry(core, nav, url, opts);
  showLoading(nav, url, m, 'loading', entry);

  const shown = nav.snapshot;
  const moving = opts.mode === 'navigate' || opts.mode === 'pop';
  if (moving && nav.shown && shown.loaded && !shown.error && shown.path === m.route.path) {
    const shownUrl = new URL(shown.url);
    const fragmentOnly = withoutHash(shownUrl) === withoutHash(url);
    if (
      fragmentOnly ||
      !shouldRevalidate(core, m, {
        url,
        currentUrl: shownUrl,
        nextUrl: url,
        defaultShouldRevalidate: true,
        reason: 'navigation',
      })
    ) {
      return finishIdle(core, nav, token, { ...target }, core.modules.get(m.route));
    }
  }

  const taken = moving ? core.prefetches.take(url) : null;
  const outcome = await (taken ?? runLoader(core.modules, m, url, reasonOf(nav, opts), token.controller.signal));
  if (!isCurrent(core, nav, token)) return;
  nav.hasLoaded = true;
  if (!nav.main && opts.mode === 'fetch') nav.lastAddress = url.href;
  await settleOutcome(core, nav, token, outcome, target, m, redirectsLeft, {});
}

/** Shows a load's outcome: follows a redirect (replacing the entry), or ends with data or error. */
export async function settleOutcome(
  core: RouterCore,
  nav: Navigator,
  token: Token,
  outcome: Outcome,
  target: RouteTarget,
  m: Match<RouteDefinition>,
  redirectsLeft: number,
  extra: Partial<Snapshot>,
): Promise<void> {
  if (outcome.kind === 'redirect') {
    if (redirectsLeft <= 0) return fail(core, nav, token, new RouteError(ROUTER_ERRORS.redirectLoop), target);
    // As browsers do: a redirect without a fragment keeps the one the address had.
    const from = new URL(target.url);
    const location = from.hash && !outcome.location.includes('#') ? outcome.location + from.hash : outcome.location;
    return load(core, nav, location, {
      mode: nav.main ? 'navigate' : 'fetch',
      replace: true,
      redirectsLeft: redirectsLeft - 1,
      token,
    });
  }
  if (outcome.kind === 'error') return fail(core, nav, token, outcome.error, target);
  finishIdle(
    core,
    nav,
    token,
    { ...target, ...extra, data: outcome.data, loaded: true, error: undefined },
    core.modules.get(m.route),
  );
}

/** The main navigator's `navigate`: a number moves in the history, an address loads. */
export function navigate(
  core: RouterCore,
  main: Navigator,
  address: string | number,
  opts: NavigateOptions = {},
): Promise<void> {
  if (typeof address === 'number') {
    core.history.go(address);
    return Promise.resolve();
  }
  const base = baseOf(core, main);
  const go = () =>
    load(core, main, address, {
      mode: 'navigate',
      ...(opts.replace !== undefined && { replace: opts.replace }),
      ...(opts.state !== undefined && { state: opts.state }),
      ...(opts.preventScrollReset !== undefined && { preventScrollReset: opts.preventScrollReset }),
    });
  if (core.hooks.navigate && !isScriptAddress(address, base)) {
    let target: URL | null = null;
    try {
      target = new URL(address, base);
    } catch {
      target = null;
    }
    if (target) return core.hooks.navigate(target, go);
  }
  return go();
}

/** A back or forward move of the browser: loads the entry's address without pushing. */
export function onHistoryMove(core: RouterCore, main: Navigator, href: string, entry: EntryState | null) {
  if (core.shownEntry) core.scroll.save(core.shownEntry.key);
  const go = () => void load(core, main, href, { mode: 'pop', entry });
  if (core.hooks.pop) {
    try {
      core.hooks.pop(new URL(href), go);
      return;
    } catch {
      // A failing hook leaves the move to the router.
    }
  }
  go();
}

/**
 * Runs `reload` once the navigator's load in progress has ended; only the latest one is kept. The
 * answer settles when that reload has ended, so a submission counts it among its revalidations.
 */
function afterPendingLoad(nav: Navigator, reload: () => unknown): Promise<void> {
  if (nav.deferredReload) {
    nav.deferredReload.run = reload;
    return nav.deferredReload.done;
  }
  let finish = () => {};
  const done = new Promise<void>((resolve) => (finish = resolve));
  const deferred = { run: reload, done, finish };
  nav.deferredReload = deferred;
  const onChange = () => {
    if (nav.token) return;
    nav.listeners.delete(onChange);
    nav.deferredReload = null;
    try {
      Promise.resolve(deferred.run()).then(finish, finish);
    } catch {
      finish();
    }
  };
  nav.listeners.add(onChange);
  return done;
}

/**
 * A navigator's revalidator: reloads the address it shows. A load of its own in progress (a
 * navigation, a fetcher load) is not cancelled: the reload follows once that load has ended, since
 * the data it loads may predate what made the revalidation necessary. A submission of its own
 * reloads by itself.
 */
export function reloadOnRevalidation(core: RouterCore, nav: Navigator, address: () => string | null): Revalidator {
  const revalidator: Revalidator = (args) => {
    if (nav.submitting > 0) return;
    if (nav.token && !nav.token.revalidation) return afterPendingLoad(nav, () => revalidator(args));
    const current = address();
    if (!current || !revalidates(core, current, args)) return;
    return load(core, nav, current, { mode: 'revalidate', revalidation: args });
  };
  return revalidator;
}
