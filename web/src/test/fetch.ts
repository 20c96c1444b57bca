import { vi } from 'vitest';
import { causeChain, type Result } from '../shared/api/errors';

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
  at: number;
  init: RequestInit;
}

export type Reply = Response | Error | 'hang' | ((request: RecordedRequest) => Response | Promise<Response>);

/**
 * Stands in for fetch: answers each request with the next reply (the last one repeats), records what
 * was sent and when, and rejects like fetch when the request's signal fires. 'hang' never answers.
 */
export function mockFetch(...replies: Reply[]) {
  const requests: RecordedRequest[] = [];
  const fetchMock = vi.fn((input: RequestInfo | URL, init: RequestInit = {}) => {
    const headers = Object.fromEntries(
      Object.entries((init.headers as Record<string, string> | undefined) ?? {}).map(([k, v]) => [k.toLowerCase(), v]),
    );
    const request: RecordedRequest = {
      url: String(input),
      method: init.method ?? 'GET',
      headers,
      body: typeof init.body === 'string' ? init.body : undefined,
      at: Date.now(),
      init,
    };
    requests.push(request);
    const reply = replies[Math.min(requests.length - 1, replies.length - 1)];
    return new Promise<Response>((resolve, reject) => {
      const signal = init.signal;
      if (signal?.aborted) return reject(signal.reason);
      signal?.addEventListener('abort', () => reject(signal.reason), { once: true });
      if (reply === 'hang' || reply === undefined) return;
      if (reply instanceof Error) return reject(reply);
      if (typeof reply === 'function') return void Promise.resolve(reply(request)).then(resolve, reject);
      resolve(reply.clone());
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return { requests, fetchMock };
}

export function json(body: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json', ...headers },
  });
}

export function status(code: number, headers: Record<string, string> = {}, body = ''): Response {
  return new Response(code === 204 || code === 205 ? null : body, { status: code, headers });
}

/** A stream body whose chunks the test pushes, to feed an event stream piece by piece. */
export function pushStream() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
    },
  });
  const encoder = new TextEncoder();
  return {
    response: () => new Response(body, { status: 200, headers: { 'Content-Type': 'text/event-stream' } }),
    push: (text: string) => controller.enqueue(encoder.encode(text)),
    end: () => controller.close(),
  };
}

/** The names of an error and of its causes, outermost first. */
export function kinds(error: unknown): string[] {
  return causeChain(error).map((item) => (item as Error).name);
}

/** Runs a call to its end, letting fake time pass as the engine waits. */
export async function settle<T>(call: Promise<Result<T>>, ms = 200_000): Promise<Result<T>> {
  let done: Result<T> | undefined;
  void call.then((result) => (done = result));
  for (let waited = 0; done === undefined && waited < ms; waited += 100) await vi.advanceTimersByTimeAsync(100);
  if (done === undefined) throw new Error('call did not settle');
  return done;
}
