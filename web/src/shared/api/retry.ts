import { causeChain, HTTPError, TimeoutError } from './errors';

export interface RetrySettings {
  limit: number;
  /** Pause between attempts, in milliseconds. */
  timeout: number;
  statusCodes: number[];
  ignoreStatusCodes: number[];
}

export type RetryOption = number | Partial<RetrySettings>;

export const ENGINE_RETRY: RetrySettings = {
  limit: 2,
  timeout: 1_000,
  statusCodes: [408, 429, 500, 501, 502, 503, 504],
  ignoreStatusCodes: [],
};

export function mergeRetry(base: RetrySettings, option: RetryOption | undefined): RetrySettings {
  if (option === undefined) return base;
  if (typeof option === 'number') return { ...base, limit: option };
  return { ...base, ...option };
}

const READS = new Set(['GET', 'HEAD']);

/**
 * Answers by which the server says it refused the request without acting on it. A write is retried
 * only on these: after a time-out, a network failure, a 502 or a 504 the write may well have been
 * carried out (the relay answers 502 also when the connection broke after the request was sent), and
 * sending it again would add a second chat message, vote or skip.
 */
export const UNPROCESSED_STATUSES: readonly number[] = [408, 429, 503];

function matches(error: unknown, kind: string, cls?: abstract new (...args: never[]) => unknown): boolean {
  if (cls && error instanceof cls) return true;
  if (!(error instanceof Error) && !(typeof error === 'object' && error !== null)) return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  return name === kind || (typeof message === 'string' && message.startsWith(kind));
}

export type RetryVerdict = 'retry' | 'stop';

/**
 * Whether a failed attempt is tried again. The first error in the cause chain that is of a known kind
 * decides; a failure of no known kind (an unreadable body, say) is retried. Writes go through the
 * same walk but are tried again only on the unprocessed statuses above.
 */
export function classify(error: unknown, method: string, retry: RetrySettings): RetryVerdict {
  const read = READS.has(method.toUpperCase());
  for (const item of causeChain(error)) {
    if (matches(item, 'TimeoutError', TimeoutError)) return read ? 'retry' : 'stop';
    if (matches(item, 'AbortError')) return 'stop';
    if (item instanceof HTTPError || matches(item, 'HTTPError')) {
      const status = (item as { status?: unknown }).status;
      if (typeof status !== 'number') return 'stop';
      if (!retry.statusCodes.includes(status) || retry.ignoreStatusCodes.includes(status)) return 'stop';
      return read || UNPROCESSED_STATUSES.includes(status) ? 'retry' : 'stop';
    }
    if (item instanceof TypeError) return read ? 'retry' : 'stop';
  }
  return read ? 'retry' : 'stop';
}
