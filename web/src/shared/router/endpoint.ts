import { RouteError } from './values';

export const DATA_ENDPOINT = '/_nuvas';
export const REDIRECT_HEADER = 'X-_nuvas-Redirect';

export interface EndpointRequest {
  method?: string;
  body?: FormData | undefined;
  signal?: AbortSignal | undefined;
}

/** "/_nuvas?url=" + the route address's path and query. */
export function endpointUrl(route: URL, endpoint = DATA_ENDPOINT): string {
  if (route.pathname.startsWith('//')) throw new RouteError('Invalid route URL', { status: 400 });
  return `${endpoint}?url=${encodeURIComponent(route.pathname + route.search)}`;
}

/**
 * Loads (or posts to) the route data endpoint. A redirect comes back as an answer with `Location`
 * (status 303), which the router follows; any other failure is thrown as the route's error.
 */
export async function fetchRouteData(
  route: URL,
  request: EndpointRequest = {},
  endpoint = DATA_ENDPOINT,
): Promise<unknown> {
  const method = (request.method ?? 'GET').toUpperCase();
  const init: RequestInit = { method, credentials: 'same-origin', headers: { Accept: 'application/json' } };
  if (method !== 'GET' && method !== 'HEAD' && request.body) init.body = request.body;
  if (request.signal) init.signal = request.signal;
  const response = await fetch(new URL(endpointUrl(route, endpoint), route.origin).href, init);
  const target = response.headers.get(REDIRECT_HEADER);
  if (target !== null) {
    void response.body?.cancel().catch(() => undefined);
    return new Response(null, { status: 303, headers: { Location: target } });
  }
  const text = await response.text();
  let body: unknown;
  try {
    body = text === '' ? null : (JSON.parse(text) as unknown);
  } catch {
    // An error page that is not JSON (a proxy's, say) is still a failed request, not unreadable data.
    if (!response.ok)
      throw new RouteError('Route request failed', { status: response.status, statusText: response.statusText });
    throw new RouteError('Route data could not be read', { status: response.status, statusText: response.statusText });
  }
  if (response.ok) return body;
  const message =
    typeof body === 'object' && body !== null && typeof (body as { error?: unknown }).error === 'string'
      ? (body as { error: string }).error
      : 'Route request failed';
  throw new RouteError(message, { status: response.status, statusText: response.statusText, data: body });
}
