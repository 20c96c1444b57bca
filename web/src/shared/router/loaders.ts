import { fetchRouteData } from './endpoint';
import type { Match } from './match';
import type { RouteModules } from './modules';
import type { LoadReason, RouteDefinition } from './types';
import { normalise, normaliseThrown, RouteError, ROUTER_ERRORS, type Outcome } from './values';

export interface Submission {
  method: string;
  formData: FormData;
}

/** Runs a route's data code (module first, then its loader or the data endpoint). */
export async function runLoader(
  modules: RouteModules,
  m: Match<RouteDefinition>,
  url: URL,
  reason: LoadReason,
  signal: AbortSignal,
): Promise<Outcome> {
  try {
    const module = await modules.load(m.route);
    if (signal.aborted) return { kind: 'error', error: new RouteError(ROUTER_ERRORS.cancelled) };
    const request = new Request(url.href, { signal });
    const serverLoader =
      m.route.loader || m.route.pageLoader ? () => fetchRouteData(url, { signal }, m.route.dataEndpoint) : undefined;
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

/** Runs a route's action with the submitted form. */
export async function runAction(
  modules: RouteModules,
  m: Match<RouteDefinition>,
  url: URL,
  submission: Submission,
  signal: AbortSignal,
): Promise<Outcome> {
  try {
    const module = await modules.load(m.route);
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
