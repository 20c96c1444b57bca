import type * as v from 'valibot';
import { ClientError, type Result } from './errors';
import { openEventStream, type SseOptions, type SseSchemas, type StreamListener } from './eventStream';
import { GetCache } from './getCache';
import { ENGINE_RETRY, mergeRetry, type RetryOption } from './retry';
import { attempt, cacheKey, mergeHeaders, withRetries, type HeaderValues } from './transport';
import { buildUrl, type PathValue } from './url';
import { check } from './validate';

export type Method = 'get' | 'post' | 'put' | 'patch' | 'delete';

export interface MethodSchemas {
  request?: v.GenericSchema;
  response?: v.GenericSchema;
  $search?: v.GenericSchema;
}

export type EndpointEntry = { [M in Method]?: MethodSchemas } & { sse?: SseSchemas };
export type EndpointTable = Record<string, EndpointEntry>;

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
    onEvent: StreamListener,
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
    const defaults = {
      headers: defaultHeaders,
      credentials: config.credentials,
      reconnectPause: config.reconnectPause ?? ENGINE_RECONNECT_PAUSE,
    };
    return [null, openEventStream(url, schemas.events, validate, onEvent, options, defaults)];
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
