import { fetchRouteData } from './endpoint';
import { browserHistory, type RouterHistory } from './history';
import { createMatcher, type Match } from './match';
import type {
  EntryState,
  LoadReason,
  NavigateOptions,
  RevalidateArgs,
  Revalidator,
  RouteDefinition,
  RouteModule,
  ShouldRevalidateArgs,
  Snapshot,
  SubmitOptions,
  Submittable,
} from './types';
import { normalise, normaliseThrown, RouteError, ROUTER_ERRORS, type Outcome } from './values';

export const REDIRECT_LIMIT = 10;
export const PREFETCH_LIMIT = 16;
export const PREFETCH_TTL = 30_000;
const SCRIPT_SCHEMES = new Set(['javascript:', 'vbscript:', 'data:']);

/** Whether an address would run script when followed (javascript:, vbscript:, data:). */
export function isScriptAddress(address: string, base = 'http://localhost/'): boolean {
  try {
    return SCRIPT_SCHEMES.has(new URL(address, base).protocol);
  } catch {
    // What cannot be parsed is checked on its own text, blanks and controls removed as browsers do.
    const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(address.replace(/[\u0000-\u0020]/g, ''));
    return scheme ? SCRIPT_SCHEMES.has(`${scheme[1]!.toLowerCase()}:`) : false;
  }
}

export interface RootOptions {
  module: RouteModule;
  /** The root loader's route, "/resources/root". */
  loaderPath: string;
  id?: string;
  /** Receives the root data each time a reload succeeds. */
  onData?: (data: unknown) => void;
}

export interface RouterOptions {
  routes: readonly RouteDefinition[];
  root?: RootOptions;
  history?: RouterHistory;
  /** The build's deployment record, for the deployment watcher. */
  deployment?: unknown;
}

/** Hooks through which the deployment watcher steps in; each decides whether to go on. */
export interface RouterHooks {
  navigate?: (target: URL, proceed: () => Promise<void>) => Promise<void>;
  pop?: (target: URL, proceed: () => void) => void;
  /** Called as a submission starts; the function it gives is called when it ends. */
  submission?: () => () => void;
}

export interface LocationInfo {
  url: string;
  state: unknown;
  key: string;
}

interface Token {
  controller: AbortController;
}

interface Pending {
  url: string;
  entry: EntryState | null;
}

interface Submission {
  method: string;
  formData: FormData;
}

type Mode = 'navigate' | 'pop' | 'initial' | 'revalidate' | 'fetch' | 'submit';

interface LoadOptions {
  mode: Mode;
  replace?: boolean;
  state?: unknown;
  preventScrollReset?: boolean;
  redirectsLeft?: number;
  submission?: Submission;
  revalidation?: RevalidateArgs;
  entry?: EntryState | null;
  token?: Token;
}

interface Navigator {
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
  lastAddress: string | null;
  unregister: (() => void) | null;
  track: boolean;
}

export interface Fetcher {
  getSnapshot(): Snapshot;
  subscribe(listener: () => void): () => void;
  load(address: string): Promise<void>;
  submit(target: Submittable, options?: SubmitOptions & { action?: string }): Promise<void>;
  dispose(): void;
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

const withoutHash = (url: URL) => url.href.slice(0, url.href.length - url.hash.length);

function toFormData(target: Submittable, encType: string | undefined): FormData {
  let form: FormData;
  if (typeof HTMLFormElement !== 'undefined' && target instanceof HTMLFormElement) form = new FormData(target);
  else if (target instanceof FormData) form = target;
  else if (target instanceof URLSearchParams) {
    form = new FormData();
    for (const [key, value] of target) form.append(key, value);
  } else {
    form = new FormData();
    for (const [key, value] of Object.entries(target)) {
      for (const item of Array.isArray(value) ? value : [value]) {
        if (item === undefined) continue;
        form.append(key, item instanceof Blob ? item : typeof item === 'string' ? item : JSON.stringify(item));
      }
    }
  }
  if (encType === 'application/json') {
    const payload =
      target instanceof FormData || target instanceof URLSearchParams || (typeof HTMLFormElement !== 'undefined' && target instanceof HTMLFormElement)
        ? Object.fromEntries(form)
        : target;
    const json = new FormData();
    json.append('_payload', JSON.stringify(payload));
    return json;
  }
  return form;
}

/** A GET form's fields as a query; file fields contribute their names. */
function toQuery(form: FormData): string {
  const query = new URLSearchParams();
  for (const [key, value] of form) query.append(key, typeof value === 'string' ? value : value.name);
  return query.toString();
}

export function createRouter(options: RouterOptions) {
  const { routes } = options;
  const history = options.history ?? browserHistory();
  const match = createMatcher(routes);
  const modules = new Map<string, RouteModule>();
  const moduleLoads = new Map<string, Promise<RouteModule>>();
  const revalidators = new Map<string, Revalidator>();
  const prefetches = new Map<string, { at: number; controller: AbortController; result: Promise<Outcome> }>();
  const scrollPositions = new Map<string, { x: number; y: number }>();
  const hooks: RouterHooks = {};
  const navigators = new Set<Navigator>();
  let keyCounter = 0;
  let holds = 0;
  let disposed = false;
  let stopListening: (() => void) | null = null;
  let fetcherCount = 0;
  let rootSeq = 0;
  let shownEntry: EntryState | null = null;
  let viewUpdate: (update: () => void) => void = (update) => update();

  const newKey = () => `${Date.now().toString(36)}-${++keyCounter}`;

  function loadModule(route: RouteDefinition): Promise<RouteModule> {
    let load = moduleLoads.get(route.id);
    if (!load) {
      load = route.module().then(
        (module) => {
          modules.set(route.id, module);
          return module;
        },
        (error: unknown) => {
          // A module that failed (a dropped connection, say) is fetched again next time.
          moduleLoads.delete(route.id);
          throw error;
        },
      );
      moduleLoads.set(route.id, load);
    }
    return load;
  }

  const routeOf = (path: string) => routes.find((route) => route.path === path);

  async function runLoader(m: Match<RouteDefinition>, url: URL, reason: LoadReason, signal: AbortSignal): Promise<Outcome> {
    try {
      const module = await loadModule(m.route);
      if (signal.aborted) return { kind: 'error', error: new RouteError(ROUTER_ERRORS.cancelled) };
      const request = new Request(url.href, { signal });
      const serverLoader =
        m.route.loader || m.route.pageLoader
          ? () => fetchRouteData(url, { signal }, m.route.dataEndpoint)
          : undefined;
      let value: unknown = null;
      if (module.clientLoader) {
        value = module.clientLoader({ request, params: m.params, reason, ...(serverLoader && { serverLoader }) });
      } else if (serverLoader) {
        value = serverLoader();
      }
      return await normalise(value);
    } catch (thrown) {
      return normaliseThrown(thrown);
    }
  }

  async function runAction(m: Match<RouteDefinition>, url: URL, submission: Submission, signal: AbortSignal): Promise<Outcome> {
    try {
      const module = await loadModule(m.route);
      if (signal.aborted) return { kind: 'error', error: new RouteError(ROUTER_ERRORS.cancelled) };
      if (!m.route.clientAction) return { kind: 'error', error: new RouteError(ROUTER_ERRORS.noAction, { status: 405 }) };
      const { method, formData } = submission;
      const serverAction = () => fetchRouteData(url, { method, body: formData, signal }, m.route.dataEndpoint);
      const request = new Request(url.href, { method, body: formData, signal });
      const value = module.clientAction
        ? module.clientAction({ request, params: m.params, serverAction })
        : serverAction();
      return await normalise(value);
    } catch (thrown) {
      return normaliseThrown(thrown);
    }
  }

  function publish(nav: Navigator, snapshot: Snapshot) {
    nav.snapshot = snapshot;
    for (const listener of [...nav.listeners]) listener();
  }

  function begin(nav: Navigator): Token {
    nav.token?.controller.abort(new RouteError(ROUTER_ERRORS.cancelled));
    const token = { controller: new AbortController() };
    nav.token = token;
    return token;
  }

  const current = (nav: Navigator, token: Token) => nav.token === token && !disposed;

  function finishIdle(nav: Navigator, token: Token, patch: Partial<Snapshot>, module?: RouteModule) {
    if (!current(nav, token)) return;
    nav.token = null;
    const entry = nav.pending?.entry;
    nav.pending = null;
    const next = { ...nav.snapshot, ...patch, state: 'idle' as const };
    const update = () => {
      if (nav.main && entry !== undefined) shownEntry = entry;
      nav.shown = true;
      publish(nav, next);
    };
    if (nav.main) {
      const wrap = module?.viewTransition;
      viewUpdate(() => (wrap ? wrap(update) : update()));
    } else {
      update();
    }
  }

  function fail(nav: Navigator, token: Token, error: unknown, target?: { url: string; path: string; params: Record<string, string> }) {
    if (!current(nav, token)) return;
    if (nav.main && holds > 0 && nav.shown) {
      // The deployment watcher is deciding whether a reload explains this; keep the page meanwhile.
      nav.token = null;
      nav.pending = null;
      publish(nav, { ...nav.snapshot, state: 'idle' });
      return;
    }
    finishIdle(nav, token, { ...target, error, loaded: false, data: undefined });
  }

  function shouldRevalidate(m: Match<RouteDefinition> | null, args: ShouldRevalidateArgs): boolean {
    if (!m) return true;
    const module = modules.get(m.route.id);
    if (!module?.shouldRevalidate) return true;
    try {
      return module.shouldRevalidate(args) !== false;
    } catch {
      return true;
    }
  }

  function revalidationArgs(url: URL, args: RevalidateArgs): ShouldRevalidateArgs {
    const out: ShouldRevalidateArgs = {
      url,
      currentUrl: url,
      nextUrl: url,
      defaultShouldRevalidate: true,
      reason: args.reason,
    };
    if (args.formMethod !== undefined) out.formMethod = args.formMethod;
    if (args.formAction !== undefined) out.formAction = args.formAction;
    if (args.formData !== undefined) out.formData = args.formData;
    if ('actionResult' in args) out.actionResult = args.actionResult;
    return out;
  }

  const named = (m: Match<RouteDefinition>, list: readonly string[] | undefined) =>
    !list || list.includes(m.route.id) || list.includes(m.route.path);

  function takePrefetch(url: URL): Promise<Outcome> | null {
    const key = url.origin + url.pathname + url.search;
    const entry = prefetches.get(key);
    if (!entry) return null;
    prefetches.delete(key);
    if (Date.now() - entry.at >= PREFETCH_TTL) {
      entry.controller.abort();
      return null;
    }
    return entry.result;
  }

  function pushEntry(nav: Navigator, url: URL, opts: LoadOptions): EntryState | null {
    if (!nav.main) return null;
    if (opts.mode === 'pop') return opts.entry ?? { type: 'POP', state: null, key: 'initial', preventScrollReset: false };
    if (opts.mode === 'initial') {
      const entry = history.entry() ?? { type: 'POP', state: null, key: 'initial', preventScrollReset: false };
      if (!history.entry() || history.href() !== url.href) history.replace(url.href, entry);
      return entry;
    }
    if (opts.mode !== 'navigate' && opts.mode !== 'submit') return shownEntry;
    const shownUrl = nav.pending?.url ?? nav.snapshot.url;
    if (url.href === shownUrl && !opts.replace) return shownEntry;
    if (shownEntry) scrollPositions.set(shownEntry.key, history.scroll());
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
  function showLoading(nav: Navigator, url: URL, m: Match<RouteDefinition>, state: 'loading' | 'submitting', entry: EntryState | null) {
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

  async function load(nav: Navigator, address: string, opts: LoadOptions): Promise<void> {
    if (disposed) return;
    const token = opts.token ?? begin(nav);
    const redirectsLeft = opts.redirectsLeft ?? REDIRECT_LIMIT;
    const base = nav.pending?.url || nav.snapshot.url || history.href();
    if (isScriptAddress(address, base)) return fail(nav, token, new RouteError(ROUTER_ERRORS.script));
    let url: URL;
    try {
      url = new URL(address, base);
    } catch {
      return fail(nav, token, new RouteError(ROUTER_ERRORS.noRoute, { status: 404 }));
    }
    if (url.origin !== new URL(history.href()).origin) {
      if (nav.main && (opts.mode === 'navigate' || opts.mode === 'submit')) {
        nav.token = null;
        history.leave(url.href);
        return;
      }
      return fail(nav, token, new RouteError(ROUTER_ERRORS.external));
    }
    const m = match(url.pathname);
    if (!m) return fail(nav, token, new RouteError(ROUTER_ERRORS.noRoute, { status: 404 }));
    const target = { url: url.href, path: m.route.path, params: m.params };

    if (opts.submission) return submit(nav, token, url, m, opts, redirectsLeft);

    const entry = pushEntry(nav, url, opts);
    showLoading(nav, url, m, 'loading', entry);

    const shown = nav.snapshot;
    if ((opts.mode === 'navigate' || opts.mode === 'pop') && nav.shown && shown.loaded && !shown.error && shown.path === m.route.path) {
      const shownUrl = new URL(shown.url);
      const fragmentOnly = withoutHash(shownUrl) === withoutHash(url);
      if (
        fragmentOnly ||
        !shouldRevalidate(m, {
          url,
          currentUrl: shownUrl,
          nextUrl: url,
          defaultShouldRevalidate: true,
          reason: 'navigation',
        })
      ) {
        return finishIdle(nav, token, { ...target }, modules.get(m.route.id));
      }
    }

    const reason: LoadReason =
      opts.mode === 'navigate' || opts.mode === 'pop'
        ? 'navigation'
        : opts.mode === 'fetch'
          ? 'fetcher'
          : nav.hasLoaded
            ? 'revalidation'
            : 'initial';
    const taken = opts.mode === 'navigate' || opts.mode === 'pop' ? takePrefetch(url) : null;
    const outcome = await (taken ?? runLoader(m, url, reason, token.controller.signal));
    if (!current(nav, token)) return;
    nav.hasLoaded = true;
    if (!nav.main && opts.mode === 'fetch') nav.lastAddress = url.href;
    await settleOutcome(nav, token, outcome, target, m, redirectsLeft, {});
  }

  async function settleOutcome(
    nav: Navigator,
    token: Token,
    outcome: Outcome,
    target: { url: string; path: string; params: Record<string, string> },
    m: Match<RouteDefinition>,
    redirectsLeft: number,
    extra: Partial<Snapshot>,
  ): Promise<void> {
    if (outcome.kind === 'redirect') {
      if (redirectsLeft <= 0) return fail(nav, token, new RouteError(ROUTER_ERRORS.redirectLoop), target);
      // As browsers do: a redirect without a fragment keeps the one the address had.
      const from = new URL(target.url);
      const location = from.hash && !outcome.location.includes('#') ? outcome.location + from.hash : outcome.location;
      return load(nav, location, {
        mode: nav.main ? 'navigate' : 'fetch',
        replace: true,
        redirectsLeft: redirectsLeft - 1,
        token,
      });
    }
    if (outcome.kind === 'error') return fail(nav, token, outcome.error, target);
    finishIdle(nav, token, { ...target, ...extra, data: outcome.data, loaded: true, error: undefined }, modules.get(m.route.id));
  }

  async function submit(nav: Navigator, token: Token, url: URL, m: Match<RouteDefinition>, opts: LoadOptions, redirectsLeft: number) {
    const submission = opts.submission!;
    const ended = hooks.submission?.();
    nav.submitting++;
    clearPrefetches();
    try {
      nav.pending = { url: nav.pending?.url ?? nav.snapshot.url, entry: shownEntry };
      publish(nav, { ...nav.snapshot, state: 'submitting' });
      const outcome = await runAction(m, url, submission, token.controller.signal);
      if (!current(nav, token)) return;
      const args: RevalidateArgs = {
        reason: 'action',
        formMethod: submission.method,
        formAction: url.pathname + url.search,
        formData: submission.formData,
      };
      if (outcome.kind === 'redirect') {
        args.actionResult = undefined;
        const others = revalidateAll(args, main);
        await Promise.all([others, settleOutcome(nav, token, outcome, { url: url.href, path: m.route.path, params: m.params }, m, redirectsLeft, {})]);
        return;
      }
      if (outcome.kind === 'error') {
        if (nav.main) return finishIdle(nav, token, { actionData: undefined, error: outcome.error });
        return fail(nav, token, outcome.error, { url: url.href, path: m.route.path, params: m.params });
      }
      args.actionResult = outcome.data;
      const target = { url: url.href, path: m.route.path, params: m.params };
      if (!nav.main) {
        const others = revalidateAll(args, null);
        finishIdle(nav, token, { ...target, data: outcome.data, loaded: true, error: undefined });
        await others;
        return;
      }
      // The shown address becomes the form's; the page then reloads with everything else.
      const entry = pushEntry(nav, url, { ...opts, mode: 'submit' });
      nav.pending = { url: url.href, entry };
      const moved = nav.snapshot.url !== url.href;
      publish(nav, { ...nav.snapshot, state: 'loading' });
      const others = revalidateAll(args, nav);
      let own: Outcome = { kind: 'data', data: moved ? undefined : nav.snapshot.data };
      if (moved || shouldRevalidate(m, revalidationArgs(url, args))) {
        own = await runLoader(m, url, 'revalidation', token.controller.signal);
      }
      await others;
      if (!current(nav, token)) return;
      await settleOutcome(nav, token, own, target, m, redirectsLeft, { actionData: outcome.data });
    } finally {
      nav.submitting--;
      clearPrefetches();
      ended?.();
    }
  }

  function clearPrefetches() {
    for (const entry of prefetches.values()) entry.controller.abort();
    prefetches.clear();
  }

  function revalidateAll(args: RevalidateArgs, skip: Navigator | null): Promise<void> {
    clearPrefetches();
    const runs: Promise<void>[] = [];
    for (const [id, revalidator] of revalidators) {
      if (skip && id === skip.id) continue;
      try {
        runs.push(Promise.resolve(revalidator(args)).catch(() => undefined));
      } catch {
        // One failing revalidator must not keep the others from reloading.
      }
    }
    return Promise.all(runs).then(() => undefined);
  }

  function makeNavigator(id: string, isMain: boolean, track = true): Navigator {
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
    };
    navigators.add(nav);
    return nav;
  }

  const main = makeNavigator('main', true);
  revalidators.set(main.id, (args) => {
    if (main.submitting > 0 || !main.snapshot.url) return;
    const url = new URL(main.snapshot.url);
    const m = match(url.pathname);
    if (!m || !named(m, args.routes) || !shouldRevalidate(m, revalidationArgs(url, args))) return;
    return load(main, main.snapshot.url, { mode: 'revalidate', revalidation: args });
  });

  function submissionTarget(target: Submittable, opts: SubmitOptions & { action?: string }, base: string) {
    const method = (opts.method ?? (typeof HTMLFormElement !== 'undefined' && target instanceof HTMLFormElement ? target.method : 'get') ?? 'get').toUpperCase();
    const action = opts.action ?? (typeof HTMLFormElement !== 'undefined' && target instanceof HTMLFormElement ? target.getAttribute('action') ?? '' : '');
    const url = new URL(action || base, base);
    return { method, url };
  }

  function submitWith(nav: Navigator, target: Submittable, opts: SubmitOptions & { action?: string }) {
    const base = nav.snapshot.url || history.href();
    if (opts.action && isScriptAddress(opts.action, base)) {
      const token = begin(nav);
      fail(nav, token, new RouteError(ROUTER_ERRORS.script));
      return Promise.resolve();
    }
    const { method, url } = submissionTarget(target, opts, base);
    const formData = toFormData(target, method === 'GET' ? undefined : opts.encType);
    if (method === 'GET') {
      url.search = toQuery(formData);
      const address = url.href;
      return nav.main ? navigate(address, opts) : load(nav, address, { mode: 'fetch' });
    }
    return load(nav, url.href, {
      mode: 'submit',
      submission: { method, formData },
      ...(opts.replace !== undefined && { replace: opts.replace }),
      ...(opts.state !== undefined && { state: opts.state }),
    });
  }

  function navigate(address: string | number, opts: NavigateOptions = {}): Promise<void> {
    if (typeof address === 'number') {
      history.go(address);
      return Promise.resolve();
    }
    const base = main.pending?.url || main.snapshot.url || history.href();
    const go = () =>
      load(main, address, {
        mode: 'navigate',
        ...(opts.replace !== undefined && { replace: opts.replace }),
        ...(opts.state !== undefined && { state: opts.state }),
        ...(opts.preventScrollReset !== undefined && { preventScrollReset: opts.preventScrollReset }),
      });
    if (hooks.navigate && !isScriptAddress(address, base)) {
      let target: URL | null = null;
      try {
        target = new URL(address, base);
      } catch {
        target = null;
      }
      if (target) return hooks.navigate(target, go);
    }
    return go();
  }

  function onMove(href: string, entry: EntryState | null) {
    if (shownEntry) scrollPositions.set(shownEntry.key, history.scroll());
    const go = () => void load(main, href, { mode: 'pop', entry });
    if (hooks.pop) {
      try {
        hooks.pop(new URL(href), go);
        return;
      } catch {
        // A failing hook leaves the move to the router.
      }
    }
    go();
  }

  function createFetcher(track = true): Fetcher {
    const nav = makeNavigator(`fetcher:${++fetcherCount}`, false, track);
    return {
      getSnapshot: () => nav.snapshot,
      subscribe(listener) {
        nav.listeners.add(listener);
        return () => nav.listeners.delete(listener);
      },
      async load(address) {
        const done = load(nav, address, { mode: 'fetch' });
        if (nav.track && !nav.unregister) {
          nav.unregister = registerRevalidator(nav.id, (args) => {
            if (nav.submitting > 0 || !nav.lastAddress) return;
            const url = new URL(nav.lastAddress);
            const m = match(url.pathname);
            if (!m || !named(m, args.routes) || !shouldRevalidate(m, revalidationArgs(url, args))) return;
            return load(nav, nav.lastAddress, { mode: 'revalidate', revalidation: args });
          });
        }
        return done;
      },
      submit: (target, opts = {}) => submitWith(nav, target, opts),
      dispose() {
        nav.token?.controller.abort(new RouteError(ROUTER_ERRORS.cancelled));
        nav.token = null;
        nav.unregister?.();
        nav.listeners.clear();
        navigators.delete(nav);
      },
    };
  }

  function registerRevalidator(id: string, revalidator: Revalidator): () => void {
    revalidators.set(id, revalidator);
    return () => {
      if (revalidators.get(id) === revalidator) revalidators.delete(id);
    };
  }

  const root = options.root;
  if (root) {
    registerRevalidator(root.id ?? 'root', async (args) => {
      const url = new URL(root.loaderPath, history.href());
      if (root.module.shouldRevalidate) {
        try {
          if (root.module.shouldRevalidate(revalidationArgs(url, args)) === false) return;
        } catch {
          return;
        }
      }
      const seq = ++rootSeq;
      const fetcher = createFetcher(false);
      try {
        await fetcher.load(url.href);
        const result = fetcher.getSnapshot();
        if (seq === rootSeq && !result.error && result.loaded) root.onData?.(result.data);
      } finally {
        fetcher.dispose();
      }
    });
  }

  const router = {
    routes,
    hooks,
    deployment: options.deployment,
    match,
    origin: () => new URL(history.href()).origin,
    getSnapshot: () => main.snapshot,
    subscribe(listener: () => void) {
      main.listeners.add(listener);
      return () => main.listeners.delete(listener);
    },
    /** The address being loaded, or null when idle. */
    pendingUrl: () => main.pending?.url ?? null,
    location(): LocationInfo {
      return { url: main.snapshot.url, state: shownEntry?.state ?? null, key: shownEntry?.key ?? 'initial' };
    },
    entry: () => shownEntry,
    scrollPosition: (key: string) => scrollPositions.get(key),
    moduleFor: (path: string): RouteModule | undefined => {
      const route = routeOf(path);
      return route ? modules.get(route.id) : undefined;
    },
    rootModule: root?.module,
    /** Loads the start route's module; a failure is the start's failure. */
    async preloadStart(): Promise<void> {
      const m = match(new URL(history.href()).pathname);
      if (m) await loadModule(m.route);
    },
    async start(): Promise<void> {
      if (stopListening || disposed) return;
      stopListening = history.listen(onMove);
      await load(main, history.href(), { mode: 'initial' });
    },
    navigate,
    revalidate(reason: string | RevalidateArgs = 'revalidation'): Promise<void> {
      return revalidateAll(typeof reason === 'string' ? { reason } : reason, null);
    },
    registerRevalidator,
    prefetch(address: string): void {
      if ([...navigators].some((nav) => nav.submitting > 0)) return;
      let url: URL;
      try {
        url = new URL(address, main.snapshot.url || history.href());
      } catch {
        return;
      }
      if (isScriptAddress(url.href) || url.origin !== new URL(history.href()).origin) return;
      const m = match(url.pathname);
      if (!m) return;
      const key = url.origin + url.pathname + url.search;
      const live = prefetches.get(key);
      if (live && Date.now() - live.at < PREFETCH_TTL) return;
      if (live) {
        live.controller.abort();
        prefetches.delete(key);
      }
      while (prefetches.size >= PREFETCH_LIMIT) {
        const [oldestKey, oldest] = prefetches.entries().next().value as [string, { controller: AbortController }];
        oldest.controller.abort();
        prefetches.delete(oldestKey);
      }
      const controller = new AbortController();
      const entry = { at: Date.now(), controller, result: runLoader(m, url, 'prefetch', controller.signal) };
      prefetches.set(key, entry);
      void entry.result.then((outcome) => {
        if (outcome.kind !== 'data' && prefetches.get(key) === entry) prefetches.delete(key);
      });
    },
    /** Loads a route's module ahead of a click. */
    preloadModule(address: string): void {
      try {
        const m = match(new URL(address, main.snapshot.url || history.href()).pathname);
        if (m) void loadModule(m.route).catch(() => undefined);
      } catch {
        // Nothing to preload.
      }
    },
    prefetchCount: () => prefetches.size,
    createFetcher: () => createFetcher(true),
    submit(target: Submittable, opts: SubmitOptions & { action?: string } = {}) {
      return submitWith(main, target, opts);
    },
    /** Keeps the shown page while a new error comes in; gives the release. */
    hold(): () => void {
      holds++;
      let released = false;
      return () => {
        if (released) return;
        released = true;
        holds--;
      };
    },
    /** Wraps every view update of a navigation (the boot's view transitions). */
    setViewUpdate(wrap: (update: () => void) => void) {
      viewUpdate = wrap;
    },
    isSubmitting: () => [...navigators].some((nav) => nav.submitting > 0),
    dispose() {
      disposed = true;
      stopListening?.();
      for (const nav of navigators) nav.token?.controller.abort();
      clearPrefetches();
      revalidators.clear();
    },
  };
  return router;
}

export type Router = ReturnType<typeof createRouter>;
