// `fetch` as a page served by the program would use it, for the service clients run under Node: the
// page's origin is http://localhost:3018, and every connection goes through the sandbox's bridge to
// the program's port inside the test's network namespace (nothing listens outside it).
//
// It is Node's own fetch (WHATWG fetch with streaming bodies, as in the browser) with a dispatcher of
// its own: Node does not export its HTTP client's classes, so the dispatcher is made from the class of
// the global one, which Node creates on its first fetch.
import type { Socket } from 'node:net';

export const PAGE_ORIGIN = 'http://localhost:3018';

interface Dispatcher {
  close(): Promise<void>;
}
type Connector = (options: unknown, callback: (error: Error | null, socket: Socket | null) => void) => void;
type DispatcherClass = new (options: { connect: Connector; keepAliveTimeout?: number }) => Dispatcher;

const GLOBAL_DISPATCHER = Symbol.for('undici.globalDispatcher.1');

async function dispatcherClass(): Promise<DispatcherClass> {
  const holder = globalThis as Record<symbol, unknown>;
  if (!holder[GLOBAL_DISPATCHER]) await (await fetch('data:,')).text();
  const global = holder[GLOBAL_DISPATCHER];
  if (!global) throw new Error("Node's fetch has no global dispatcher to take the class from");
  return (Object.getPrototypeOf(global) as { constructor: DispatcherClass }).constructor;
}

export interface PageFetch {
  fetch: typeof fetch;
  /** Every request made, in order: method, address, and the answer's status once it came. */
  requests: { method: string; url: string; status?: number }[];
  close(): Promise<void>;
}

/**
 * A fetch limited to the page's origin whose connections `connect()` opens (a stream already joined
 * to 127.0.0.1:3018 in the namespace). Same-origin requests carry what a browser adds to them: no
 * Origin for GET and HEAD, the page's own otherwise, and "Sec-Fetch-Site: same-origin".
 */
export async function pageFetch(connect: () => Socket): Promise<PageFetch> {
  const Agent = await dispatcherClass();
  const dispatcher = new Agent({
    connect: (_options, callback) => {
      const socket = connect();
      const failed = (error: Error) => callback(error, null);
      socket.once('error', failed);
      socket.once('connect', () => {
        socket.off('error', failed);
        callback(null, socket);
      });
    },
  });
  const requests: PageFetch['requests'] = [];
  const nodeFetch = globalThis.fetch;

  const bridged = (async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const request = new Request(input, init);
    const url = new URL(request.url);
    if (url.origin !== PAGE_ORIGIN) throw new TypeError(`a page request left its origin: ${request.url}`);
    const headers = new Headers(request.headers);
    headers.delete('Origin');
    if (request.method !== 'GET' && request.method !== 'HEAD') headers.set('Origin', PAGE_ORIGIN);
    headers.set('Sec-Fetch-Site', 'same-origin');
    const entry: PageFetch['requests'][number] = { method: request.method, url: request.url };
    requests.push(entry);
    const body = init.body ?? null;
    const response = await nodeFetch(request.url, {
      method: request.method,
      headers,
      body,
      signal: request.signal,
      redirect: request.redirect,
      dispatcher,
    } as RequestInit);
    entry.status = response.status;
    return response;
  }) as typeof fetch;

  return { fetch: bridged, requests, close: () => dispatcher.close() };
}
