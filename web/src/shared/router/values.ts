/** An error of a route: what the error views show. */
export class RouteError extends Error {
  override name = 'RouteError';
  readonly status: number | undefined;
  readonly statusText: string | undefined;
  readonly data: unknown;
  constructor(message: string, init: { status?: number; statusText?: string; data?: unknown; name?: string } = {}) {
    super(message);
    this.status = init.status;
    this.statusText = init.statusText;
    this.data = init.data;
    if (init.name) this.name = init.name;
  }
}

/** The router's own error texts. */
export const ROUTER_ERRORS = {
  noRoute: 'No route',
  external: 'External URL',
  redirectLoop: 'Redirect loop',
  noAction: 'No action',
  cancelled: 'Navigation cancelled',
  script: 'JavaScript navigation is not allowed',
} as const;

export type Outcome =
  | { kind: 'data'; data: unknown }
  | { kind: 'error'; error: unknown }
  | { kind: 'redirect'; location: string; status: number };

export function routeError(message: string, status: number, statusText = message): RouteError {
  return new RouteError(message, { status, statusText });
}

/** An answer that sends the navigation elsewhere; 302 unless given. */
export function redirect(location: string, status = 302): Response {
  return new Response(null, { status, headers: { Location: location } });
}

export const permanentRedirect = (location: string) => redirect(location, 301);

const isThenable = (value: unknown): value is PromiseLike<unknown> =>
  typeof value === 'object' && value !== null && typeof (value as { then?: unknown }).then === 'function';

/** Data with its nested promises settled, so a view never renders half of it. */
async function settle(value: unknown): Promise<unknown> {
  if (isThenable(value)) return settle(await value);
  if (Array.isArray(value)) return Promise.all(value.map(settle));
  if (typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === Object.prototype) {
    const entries = await Promise.all(
      Object.entries(value).map(async ([key, item]) => [key, await settle(item)] as const),
    );
    return Object.fromEntries(entries);
  }
  return value;
}

async function fromResponse(response: Response): Promise<Outcome> {
  const location = response.headers.get('Location');
  if (location !== null) return { kind: 'redirect', location, status: response.status };
  if (response.ok) {
    const text = await response.text();
    if (text === '') return { kind: 'data', data: null };
    try {
      return { kind: 'data', data: JSON.parse(text) as unknown };
    } catch (error) {
      return { kind: 'error', error };
    }
  }
  const text = await response.text().catch(() => '');
  return {
    kind: 'error',
    error: new RouteError(text, { status: response.status, statusText: response.statusText }),
  };
}

function describedError(value: unknown): RouteError {
  const described = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const text = (key: string) => (typeof described[key] === 'string' ? (described[key] as string) : undefined);
  const init: { status?: number; statusText?: string; data?: unknown; name?: string } = { data: described.data };
  if (typeof described.status === 'number') init.status = described.status;
  const statusText = text('statusText');
  if (statusText !== undefined) init.statusText = statusText;
  const name = text('name');
  if (name !== undefined) init.name = name;
  return new RouteError(text('message') ?? '', init);
}

const isRouteErrorObject = (value: unknown): value is { __routeError: unknown } =>
  typeof value === 'object' &&
  value !== null &&
  !Array.isArray(value) &&
  Object.keys(value).length === 1 &&
  '__routeError' in value;

/** What a loader or action produced, as the router uses it. */
export async function normalise(value: unknown): Promise<Outcome> {
  try {
    const settled = isThenable(value) ? await value : value;
    if (settled instanceof Response) return await fromResponse(settled);
    if (isRouteErrorObject(settled)) return { kind: 'error', error: describedError(settled.__routeError) };
    return { kind: 'data', data: await settle(settled) };
  } catch (thrown) {
    return normaliseThrown(thrown);
  }
}

export async function normaliseThrown(thrown: unknown): Promise<Outcome> {
  if (thrown instanceof Response) {
    const outcome = await fromResponse(thrown);
    // A thrown answer without a redirect is an error even with a success status.
    return outcome.kind === 'data' ? { kind: 'error', error: new RouteError('', { status: thrown.status }) } : outcome;
  }
  return { kind: 'error', error: thrown };
}

/** Actions read JSON either from a JSON body or from the form field "_payload". */
export async function readActionJson(request: Request): Promise<unknown> {
  const type = request.headers.get('Content-Type') ?? '';
  if (type.includes('application/json')) return (await request.json()) as unknown;
  const form = await request.formData();
  const payload = form.get('_payload');
  return typeof payload === 'string' ? (JSON.parse(payload) as unknown) : Object.fromEntries(form);
}
