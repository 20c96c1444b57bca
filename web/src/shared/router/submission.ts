import { isScriptAddress } from './addresses';
import type { RouterCore } from './core';
import { runAction, runLoader, type Submission } from './loaders';
import type { Match } from './match';
import {
  navigate,
  pushEntry,
  REDIRECT_LIMIT,
  resolveTarget,
  settleOutcome,
  load,
  type LoadOptions,
} from './navigation';
import { begin, fail, finishIdle, isCurrent, publish, type Navigator, type Token } from './navigator';
import { revalidateAll, revalidationArgs, shouldRevalidate } from './revalidation';
import type { RevalidateArgs, RouteDefinition, SubmitOptions, Submittable } from './types';
import { RouteError, ROUTER_ERRORS, type Outcome } from './values';

export type SubmitTargetOptions = SubmitOptions & { action?: string };

const isForm = (target: unknown): target is HTMLFormElement =>
  typeof HTMLFormElement !== 'undefined' && target instanceof HTMLFormElement;

/** The submitted data as form data; with "application/json" as JSON text in the field "_payload". */
function toFormData(target: Submittable, encType: string | undefined): FormData {
  let form: FormData;
  if (isForm(target)) form = new FormData(target);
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
      target instanceof FormData || target instanceof URLSearchParams || isForm(target)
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

function submissionTarget(target: Submittable, opts: SubmitTargetOptions, base: string) {
  const method = (opts.method ?? (isForm(target) ? target.method : 'get') ?? 'get').toUpperCase();
  const action = opts.action ?? (isForm(target) ? (target.getAttribute('action') ?? '') : '');
  const url = new URL(action || base, base);
  return { method, url };
}

/** `submit` of the router and of fetchers: a GET form navigates (or loads), any other runs the action. */
export function submitWith(
  core: RouterCore,
  main: Navigator,
  nav: Navigator,
  target: Submittable,
  opts: SubmitTargetOptions,
): Promise<void> {
  const base = nav.snapshot.url || core.history.href();
  if (opts.action && isScriptAddress(opts.action, base)) {
    const token = begin(nav);
    fail(core, nav, token, new RouteError(ROUTER_ERRORS.script));
    return Promise.resolve();
  }
  const { method, url } = submissionTarget(target, opts, base);
  const formData = toFormData(target, method === 'GET' ? undefined : opts.encType);
  if (method === 'GET') {
    url.search = toQuery(formData);
    const address = url.href;
    return nav.main ? navigate(core, main, address, opts) : load(core, nav, address, { mode: 'fetch' });
  }
  if (core.disposed) return Promise.resolve();
  const token = begin(nav);
  const resolved = resolveTarget(core, nav, token, url.href, 'submit');
  if (!resolved) return Promise.resolve();
  return submit(
    core,
    main,
    nav,
    token,
    resolved.url,
    resolved.m,
    { method, formData },
    {
      mode: 'submit',
      ...(opts.replace !== undefined && { replace: opts.replace }),
      ...(opts.state !== undefined && { state: opts.state }),
    },
    opts.revalidate !== false,
  );
}

/**
 * Runs the action, then (on success) shows the form's address and revalidates every revalidator
 * with the reason "action"; the prefetch cache is emptied before and after.
 */
async function submit(
  core: RouterCore,
  main: Navigator,
  nav: Navigator,
  token: Token,
  url: URL,
  m: Match<RouteDefinition>,
  submission: Submission,
  opts: LoadOptions,
  revalidate = true,
) {
  const redirectsLeft = REDIRECT_LIMIT;
  const ended = core.hooks.submission?.();
  nav.submitting++;
  core.prefetches.clear();
  try {
    nav.pending = { url: nav.pending?.url ?? nav.snapshot.url, entry: core.shownEntry };
    publish(nav, { ...nav.snapshot, state: 'submitting' });
    const outcome = await runAction(core.modules, m, url, submission, token.controller.signal);
    if (!isCurrent(core, nav, token)) return;
    const args: RevalidateArgs = {
      reason: 'action',
      formMethod: submission.method,
      formAction: url.pathname + url.search,
      formData: submission.formData,
    };
    const target = { url: url.href, path: m.route.path, params: m.params };
    if (outcome.kind === 'redirect') {
      args.actionResult = undefined;
      const others = revalidateAll(core, args, main.id);
      await Promise.all([others, settleOutcome(core, nav, token, outcome, target, m, redirectsLeft, {})]);
      return;
    }
    if (outcome.kind === 'error') {
      if (nav.main) return finishIdle(core, nav, token, { actionData: undefined, error: outcome.error });
      return fail(core, nav, token, outcome.error, target);
    }
    args.actionResult = outcome.data;
    if (!nav.main) {
      // The fetcher stays busy until what its submission changed has reloaded.
      publish(nav, { ...nav.snapshot, state: 'loading' });
      if (revalidate) await revalidateAll(core, args, null);
      finishIdle(core, nav, token, { ...target, data: outcome.data, loaded: true, error: undefined });
      return;
    }
    // The shown address becomes the form's; the page then reloads with everything else.
    const entry = pushEntry(core, nav, url, opts);
    nav.pending = { url: url.href, entry };
    const moved = nav.snapshot.url !== url.href;
    publish(nav, { ...nav.snapshot, state: 'loading' });
    const others = revalidateAll(core, args, nav.id);
    let own: Outcome = { kind: 'data', data: moved ? undefined : nav.snapshot.data };
    if (moved || shouldRevalidate(core, m, revalidationArgs(url, args))) {
      own = await runLoader(core.modules, m, url, 'action', token.controller.signal);
    }
    await others;
    if (!isCurrent(core, nav, token)) return;
    await settleOutcome(core, nav, token, own, target, m, redirectsLeft, { actionData: outcome.data });
  } finally {
    nav.submitting--;
    core.prefetches.clear();
    ended?.();
  }
}
