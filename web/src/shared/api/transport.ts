// The HTTP transport under the client: one attempt with its time-out, the retry loop around it,
// header merging and answer reading, and the signal helpers that the calls and the streams share.
import { AbortError, HTTPError, RetryExhaustedError, RetrySuppressedError, TimeoutError } from './errors';
import { classify, type RetrySettings } from './retry';

/** Header values; null or undefined removes a header set earlier (by the client's defaults, say). */
export type HeaderValues = Record<string, string | null | undefined>;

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

export function cacheKey(url: string, headers: Record<string, string>): string {
  const pairs = Object.entries(headers)
    .map(([name, value]) => [name.toLowerCase(), value] as const)
    .sort(([an, av], [bn, bv]) => (an < bn ? -1 : an > bn ? 1 : av < bv ? -1 : av > bv ? 1 : 0));
  return JSON.stringify([url, pairs]);
}

/** Waits `ms`, or fails with an `AbortError` as soon as the signal fires. */
export function pause(ms: number, signal?: AbortSignal): Promise<void> {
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
export async function attempt(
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

export async function withRetries(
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

/** A signal that fires with the first of `signals`; `release` stops listening to them. */
export function joinSignals(signals: (AbortSignal | undefined)[]): { signal: AbortSignal; release: () => void } {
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
