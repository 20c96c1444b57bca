import type * as v from 'valibot';
import { AbortError, ClientError, HTTPError, RetryExhaustedError, RetrySuppressedError, TimeoutError } from './errors';
import { classify, ENGINE_RETRY, mergeRetry, type RetryOption, type RetrySettings } from './retry';
import { BlockSplitter, parseBlock } from './sse';
import { buildUrl, type PathValue } from './url';
import { check } from './validate';

export type Method = 'get' | 'post' | 'put' | 'patch' | 'delete';

export interface MethodSchemas {
  request?: v.GenericSchema;
  response?: v.GenericSchema;
  $search?: v.GenericSchema;
}

export interface SseSchemas {
  $search?: v.GenericSchema;
  events: Record<string, v.GenericSchema>;
}

export type EndpointEntry = { [M in Method]?: MethodSchemas } & { sse?: SseSchemas };
export type EndpointTable = Record<string, EndpointEntry>;

/** Every call gives a pair: the error, or the value. */
export type Result<T> = readonly [ClientError, null] | readonly [null, T];

/** Header values; null or undefined removes a header set earlier (by the client's defaults, say). */
export type HeaderValues = Record<string, string | null | undefined>;

export interface ClientConfig {
  baseUrl: string;
  headers?: HeaderValues;
  credentials?: RequestCredentials;
  timeout?: number | false;
  retry?: RetryOption;
  validate?: boolean;
  cacheTimeToLive?: number;
  cacheSweepInterval?: number;
  reconnectPause?: number;
}

export interface CallOptions {
  validate?: boolean;
  timeout?: number | false;
  retry?: RetryOption;
  signal?: AbortSignal;
  headers?: HeaderValues;
  credentials?: RequestCredentials;
  cacheRequest?: boolean;
  cacheTimeToLive?: number;
}

export interface SseOptions {
  validate?: boolean;
  timeout?: number | false;
  signal?: AbortSignal;
  headers?: HeaderValues;
  credentials?: RequestCredentials;
  errorConnect?: boolean;
  errorUnknownType?: boolean;
}

type PathKeys<S extends string> = S extends `${string}{${infer K}}${infer R}` ? K | PathKeys<R> : never;
type SearchOf<M> = M extends { $search: infer S extends v.GenericSchema } ? v.InferInput<S> : never;

export type Params<P extends string, M> = { [K in PathKeys<P>]: PathValue } & {
  $search?: SearchOf<M>;
  $path?: Record<string, PathValue>;
};

type ResponseOf<M> = M extends { response: infer R extends v.GenericSchema } ? v.InferOutput<R> : unknown;
type RequestOf<M> = M extends { request: infer R extends v.GenericSchema } ? v.InferInput<R> : unknown;
type KeysWith<T, M extends string> = {
  [K in keyof T]: T[K] extends { [X in M]: unknown } ? K : never;
}[keyof T] &
  string;

type EventsOf<E> = E extends { events: infer V extends Record<string, v.GenericSchema> } ? V : never;
export type StreamEvent<E> = {
  [K in keyof EventsOf<E> & string]: { type: K; data: v.InferOutput<EventsOf<E>[K]> };
}[keyof EventsOf<E> & string];

export type EventHandler<E> = (event: Result<StreamEvent<E>>) => void | Promise<void>;

export interface ApiClient<T extends EndpointTable> {
  readonly baseUrl: string;
  readonly table: T;
  get<P extends KeysWith<T, 'get'>>(
    endpoint: P,
    params?: Params<P, T[P]['get']>,
    options?: CallOptions,
  ): Promise<Result<ResponseOf<T[P]['get']>>>;
  delete<P extends KeysWith<T, 'delete'>>(
    endpoint: P,
    params?: Params<P, T[P]['delete']>,
    options?: CallOptions,
  ): Promise<Result<ResponseOf<T[P]['delete']>>>;
  post<P extends KeysWith<T, 'post'>>(
    endpoint: P,
    params?: Params<P, T[P]['post']>,
    body?: RequestOf<T[P]['post']>,
    options?: CallOptions,
  ): Promise<Result<ResponseOf<T[P]['post']>>>;
  put<P extends KeysWith<T, 'put'>>(
    endpoint: P,
    params?: Params<P, T[P]['put']>,
    body?: RequestOf<T[P]['put']>,
    options?: CallOptions,
  ): Promise<Result<ResponseOf<T[P]['put']>>>;
  patch<P extends KeysWith<T, 'patch'>>(
    endpoint: P,
    params?: Params<P, T[P]['patch']>,
    body?: RequestOf<T[P]['patch']>,
    options?: CallOptions,
  ): Promise<Result<ResponseOf<T[P]['patch']>>>;
  sse<P extends KeysWith<T, 'sse'>>(
    endpoint: P,
    params: Params<P, T[P]['sse']> | undefined,
    onEvent: EventHandler<T[P]['sse']>,
    options?: SseOptions,
  ): Result<() => void>;
  /** Stops the cache sweep; for clients that do not live as long as the page. */
  dispose(): void;
}

const ENGINE_TIMEOUT = 60_000;
const ENGINE_CACHE_TTL = 500;
const ENGINE_CACHE_SWEEP = 30_000;
const ENGINE_RECONNECT_PAUSE = 1_000;

/** Merges header sets in order, names compared without case; null or undefined removes. */
export function mergeHeaders(...sets: (HeaderValues | undefined)[]): Record<string, string> {
  const merged = new Map<string, [string, string]>();
  for (const set of sets) {
    if (!set) continue;
    for (const [name, value] of Object.entries(set)) {
      if (value === null || value === undefined) merged.delete(name.toLowerCase());
      else merged.set(name.toLowerCase(), [name, value]);
    }
  }
  return Object.fromEntries(merged.values());
}

function cacheKey(url: string, headers: Record<string, string>): string {
  const pairs = Object.entries(headers)
    .map(([name, value]) => [name.toLowerCase(), value] as const)
    .sort(([an, av], [bn, bv]) => (an < bn ? -1 : an > bn ? 1 : av < bv ? -1 : av > bv ? 1 : 0));
  return JSON.stringify([url, pairs]);
}

/** Waits `ms`, or fails with an `AbortError` as soon as the signal fires. */
function pause(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(new AbortError(signal.reason));
    const onAbort = () => {
      clearTimeout(timer);
      reject(new AbortError(signal?.reason));
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

async function readBodyText(response: Response): Promise<string | null> {
  try {
    return await response.text();
  } catch {
    return null;
  }
}

export async function readAnswer(response: Response): Promise<unknown> {
  if (response.status === 204 || response.status === 205) return null;
  const text = await response.text();
  if (text === '') return null;
  const type = response.headers.get('Content-Type') ?? '';
  if (type.includes('application/json') || type.includes('+json')) return JSON.parse(text) as unknown;
  return text;
}

/**
 * One attempt with its own time-out, joined with the caller's signal. Whatever fetch throws when either
 * fires, the failure is re-labelled from the signal, so the retry rule sees what really happened.
 */
async function attempt(
  method: string,
  url: string,
  init: RequestInit,
  timeout: number | false,
  signal: AbortSignal | undefined,
): Promise<unknown> {
  if (signal?.aborted) throw new AbortError(signal.reason);
  const controller = new AbortController();
  let timedOut = false;
  const timer =
    timeout === false
      ? undefined
      : setTimeout(() => {
          timedOut = true;
          controller.abort(new TimeoutError(timeout));
        }, timeout);
  const onAbort = () => controller.abort(signal?.reason);
  signal?.addEventListener('abort', onAbort, { once: true });
  try {
    const response = await fetch(url, { ...init, signal: controller.signal });
    if (response.status < 200 || response.status > 299) {
      throw new HTTPError(method, response, await readBodyText(response));
    }
    return await readAnswer(response);
  } catch (error) {
    if (timedOut && timeout !== false) throw new TimeoutError(timeout);
    if (signal?.aborted) throw new AbortError(signal.reason);
    throw error;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', onAbort);
  }
}

async function withRetries(
  method: string,
  run: () => Promise<unknown>,
  retry: RetrySettings,
  signal: AbortSignal | undefined,
): Promise<unknown> {
  for (let count = 1; ; count++) {
    try {
      return await run();
    } catch (error) {
      if (classify(error, method, retry) === 'stop') throw new RetrySuppressedError(error);
      if (count > retry.limit) throw new RetryExhaustedError(count, error);
      try {
        await pause(retry.timeout, signal);
      } catch (aborted) {
        throw new RetrySuppressedError(aborted);
      }
    }
  }
}

interface SharedLoad {
  controller: AbortController;
  result: Promise<unknown>;
  waiting: number;
}

/**
 * Live answers and in-flight loads by key. A load is shared by every caller that asks while it runs,
 * so it runs on a signal of its own: one caller's abort ends only that caller's wait, and the load is
 * cancelled only once every caller has given up on it.
 */
class GetCache {
  private readonly entries = new Map<string, { expires: number; value: unknown }>();
  private readonly loads = new Map<string, SharedLoad>();
  private readonly timer: ReturnType<typeof setInterval>;

  constructor(sweepEvery: number) {
    this.timer = setInterval(() => this.sweep(), sweepEvery);
    (this.timer as { unref?: () => void }).unref?.();
  }

  load(
    key: string,
    ttl: number,
    run: (signal: AbortSignal) => Promise<unknown>,
    signal?: AbortSignal,
  ): Promise<unknown> {
    const entry = this.entries.get(key);
    if (entry && entry.expires > Date.now()) return Promise.resolve(entry.value);
    if (signal?.aborted) return Promise.reject(new RetrySuppressedError(new AbortError(signal.reason)));
    let shared = this.loads.get(key);
    if (!shared) {
      const controller = new AbortController();
      const load: SharedLoad = { controller, waiting: 0, result: Promise.resolve() };
      load.result = run(controller.signal)
        .then((value) => {
          this.entries.set(key, { expires: Date.now() + ttl, value });
          return value;
        })
        .finally(() => {
          if (this.loads.get(key) === load) this.loads.delete(key);
        });
      // Nobody may be waiting any more when it fails; each waiter sees the failure on its own.
      load.result.catch(() => undefined);
      this.loads.set(key, load);
      shared = load;
    }
    return this.wait(key, shared, signal);
  }

  private wait(key: string, shared: SharedLoad, signal: AbortSignal | undefined): Promise<unknown> {
    shared.waiting++;
    return new Promise((resolve, reject) => {
      let done = false;
      const leave = () => {
        done = true;
        signal?.removeEventListener('abort', onAbort);
        shared.waiting--;
      };
      const onAbort = () => {
        if (done) return;
        leave();
        if (shared.waiting === 0) {
          if (this.loads.get(key) === shared) this.loads.delete(key);
          shared.controller.abort(signal?.reason);
        }
        reject(new RetrySuppressedError(new AbortError(signal?.reason)));
      };
      signal?.addEventListener('abort', onAbort, { once: true });
      shared.result.then(
        (value) => {
          if (done) return;
          leave();
          resolve(value);
        },
        (error: unknown) => {
          if (done) return;
          leave();
          reject(error);
        },
      );
    });
  }

  sweep(): void {
    const now = Date.now();
    for (const [key, entry] of this.entries) if (entry.expires <= now) this.entries.delete(key);
  }

  dispose(): void {
    clearInterval(this.timer);
  }
}

/** A signal that fires with the first of `signals`; `release` stops listening to them. */
function joinSignals(signals: (AbortSignal | undefined)[]): { signal: AbortSignal; release: () => void } {
  const controller = new AbortController();
  const listening: [AbortSignal, () => void][] = [];
  const release = () => {
    for (const [signal, onAbort] of listening) signal.removeEventListener('abort', onAbort);
    listening.length = 0;
  };
  for (const signal of signals) {
    if (!signal) continue;
    if (signal.aborted) {
      controller.abort(signal.reason);
      break;
    }
    const onAbort = () => {
      release();
      controller.abort(signal.reason);
    };
    signal.addEventListener('abort', onAbort, { once: true });
    listening.push([signal, onAbort]);
  }
  if (controller.signal.aborted) release();
  return { signal: controller.signal, release };
}

export function createClient<T extends EndpointTable>(table: T, config: ClientConfig): ApiClient<T> {
  const baseUrl = config.baseUrl;
  const defaultHeaders = mergeHeaders({ Accept: 'application/json' }, config.headers);
  const clientRetry = mergeRetry(ENGINE_RETRY, config.retry);
  const clientTimeout = config.timeout ?? ENGINE_TIMEOUT;
  const clientValidate = config.validate ?? true;
  const defaultTtl = config.cacheTimeToLive ?? ENGINE_CACHE_TTL;
  const cache = new GetCache(config.cacheSweepInterval ?? ENGINE_CACHE_SWEEP);

  async function rest(
    method: Method,
    endpoint: string,
    params: Record<string, unknown> | undefined,
    body: unknown,
    hasBody: boolean,
    options: CallOptions = {},
  ): Promise<Result<unknown>> {
    try {
      const schemas = table[endpoint]?.[method];
      if (!schemas) return [new ClientError(`error no schemas found for ${endpoint}`), null];
      const validate = options.validate ?? clientValidate;

      const [urlError, url] = buildUrl({
        base: baseUrl,
        path: endpoint,
        params,
        searchSchema: schemas.$search,
        validate,
      });
      if (urlError) return [new ClientError(`error constructing URL in ${method}`, { cause: urlError }), null];

      let payload = body;
      if (hasBody && validate && schemas.request) {
        const [bodyError, value] = check(schemas.request, body, `error validating request in ${method}`);
        if (bodyError) return [new ClientError(`error parsing request in ${method}`, { cause: bodyError }), null];
        payload = value;
      }
      const sendsBody = hasBody && payload !== undefined;
      const headers = mergeHeaders(
        defaultHeaders,
        sendsBody ? { 'Content-Type': 'application/json' } : undefined,
        options.headers,
      );
      const init: RequestInit = { method: method.toUpperCase(), headers };
      const credentials = options.credentials ?? config.credentials;
      if (credentials) init.credentials = credentials;
      if (sendsBody) init.body = JSON.stringify(payload);

      const retry = mergeRetry(clientRetry, options.retry);
      const timeout = options.timeout ?? clientTimeout;
      const run = (signal: AbortSignal | undefined) =>
        withRetries(method, () => attempt(method, url, init, timeout, signal), retry, signal);

      let answer: unknown;
      if (method === 'get' && options.cacheRequest) {
        try {
          answer = await cache.load(cacheKey(url, headers), options.cacheTimeToLive ?? defaultTtl, run, options.signal);
        } catch (error) {
          return [new ClientError(`error getting cached response in ${method}`, { cause: error }), null];
        }
      } else {
        try {
          answer = await run(options.signal);
        } catch (error) {
          return [new ClientError(`error doing request in ${method}`, { cause: error }), null];
        }
      }

      if (validate && schemas.response) {
        const [answerError, value] = check(schemas.response, answer, `error validating response in ${method}`);
        if (answerError) return [new ClientError(`error parsing response in ${method}`, { cause: answerError }), null];
        return [null, value];
      }
      return [null, answer];
    } catch (error) {
      return [new ClientError(`error doing request in ${method}`, { cause: error }), null];
    }
  }

  function sse(
    endpoint: string,
    params: Record<string, unknown> | undefined,
    onEvent: (event: Result<{ type: string; data: unknown }>) => void | Promise<void>,
    options: SseOptions = {},
  ): Result<() => void> {
    const schemas = table[endpoint]?.sse;
    if (!schemas) return [new ClientError(`error no schemas found for ${endpoint}`), null];
    const validate = options.validate ?? clientValidate;
    const [urlError, url] = buildUrl({
      base: baseUrl,
      path: endpoint,
      params,
      searchSchema: schemas.$search,
      validate,
    });
    if (urlError) return [new ClientError('error constructing URL in sse', { cause: urlError }), null];

    const closer = new AbortController();
    // Lives as long as the stream; each connection's own join is released when the connection ends.
    const stopped = joinSignals([closer.signal, options.signal]).signal;
    let lastEventId = '';
    let reconnectPause = config.reconnectPause ?? ENGINE_RECONNECT_PAUSE;

    const deliver = async (event: Result<{ type: string; data: unknown }>) => {
      try {
        await onEvent(event);
      } catch {
        // A failing listener must not end the stream for the others that follow.
      }
    };

    const handle = async (text: string) => {
      const block = parseBlock(text);
      if (block.id !== undefined) lastEventId = block.id;
      if (block.retry !== undefined) reconnectPause = block.retry;
      if (block.data === undefined) return;
      const schema = schemas.events[block.type];
      if (!schema) {
        if (options.errorUnknownType) {
          await deliver([new ClientError(`error unknown event-type ${block.type} in sse stream`), null]);
        }
        return;
      }
      let data: unknown = block.data;
      try {
        data = JSON.parse(block.data);
      } catch {
        // Not JSON: the text itself is the data.
      }
      if (validate) {
        const [error, value] = check(schema, data, `error validating ${block.type} event`);
        if (error) {
          await deliver([new ClientError('error validating response in sse stream', { cause: error }), null]);
          return;
        }
        data = value;
      }
      await deliver([null, { type: block.type, data }]);
    };

    /** One connection: reads its blocks until the body ends or fails. */
    const readConnection = async (headers: Record<string, string>, signal: AbortSignal) => {
      // Never stored: the HTTP cache would hold every byte of a stream that lasts the whole session.
      const init: RequestInit & { priority?: string } = {
        method: 'GET',
        headers,
        signal,
        priority: 'low',
        cache: 'no-store',
      };
      const credentials = options.credentials ?? config.credentials;
      if (credentials) init.credentials = credentials;

      let reader: ReadableStreamDefaultReader<Uint8Array>;
      try {
        const response = await fetch(url, init);
        if (response.status < 200 || response.status > 299) {
          throw new HTTPError('get', response, null);
        }
        if (!response.body) throw new ClientError('error stream has no readable body');
        reader = response.body.getReader();
      } catch (error) {
        if (!stopped.aborted && options.errorConnect) {
          await deliver([new ClientError('error on open connection', { cause: error }), null]);
        }
        return;
      }

      const decoder = new TextDecoder();
      const splitter = new BlockSplitter();
      try {
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          for (const block of splitter.push(decoder.decode(value, { stream: true }))) {
            if (stopped.aborted) return;
            await handle(block);
          }
        }
        for (const block of splitter.push(decoder.decode())) await handle(block);
        for (const block of splitter.flush()) await handle(block);
      } catch {
        // The body failed mid-way: reconnect below, like at its end.
      } finally {
        reader.releaseLock?.();
      }
    };

    const connectOnce = async () => {
      const headers = mergeHeaders(defaultHeaders, options.headers, {
        'Last-Event-ID': lastEventId || undefined,
        Accept: 'text/event-stream',
        Connection: 'keep-alive',
      });
      const timeout = options.timeout;
      const timeoutSignal = timeout === undefined || timeout === false ? undefined : AbortSignal.timeout(timeout);
      const connection = joinSignals([stopped, timeoutSignal]);
      try {
        await readConnection(headers, connection.signal);
      } finally {
        connection.release();
      }
    };

    void (async () => {
      while (!stopped.aborted) {
        await connectOnce();
        if (stopped.aborted) break;
        try {
          await pause(reconnectPause, stopped);
        } catch {
          break;
        }
      }
    })();

    return [null, () => closer.abort('closed by user request')];
  }

  return {
    baseUrl,
    table,
    get: (endpoint, params, options) => rest('get', endpoint, params, undefined, false, options) as never,
    delete: (endpoint, params, options) => rest('delete', endpoint, params, undefined, false, options) as never,
    post: (endpoint, params, ...rest_) => rest('post', endpoint, params, rest_[0], true, rest_[1]) as never,
    put: (endpoint, params, ...rest_) => rest('put', endpoint, params, rest_[0], true, rest_[1]) as never,
    patch: (endpoint, params, ...rest_) => rest('patch', endpoint, params, rest_[0], true, rest_[1]) as never,
    sse: (endpoint, params, onEvent, options) => sse(endpoint, params, onEvent as never, options),
    dispose: () => cache.dispose(),
  };
}
