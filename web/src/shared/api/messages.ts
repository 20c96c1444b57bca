import * as v from 'valibot';
import { causeChain, findHTTPError, HTTPError } from './errors';
import { ApiError } from './records';
import { showToast } from './toast';

/** Seconds of a "Retry-After" header, or null when it is not a positive whole number of seconds. */
export function retryAfterSeconds(header: string | null | undefined): number | null {
  if (!header || !/^\s*[0-9]+\s*$/.test(header)) return null;
  const seconds = Number(header.trim());
  return seconds > 0 && Number.isSafeInteger(seconds) ? seconds : null;
}

function plural(n: number, unit: string): string {
  return `${n} ${unit}${n === 1 ? '' : 's'}`;
}

/** The wait in whole units: seconds under a minute, otherwise minutes, always rounded up. */
function waitParts(seconds: number | null): { n: number; unit: 'second' | 'minute' } | null {
  if (seconds === null) return null;
  if (seconds < 60) return { n: Math.max(1, Math.ceil(seconds)), unit: 'second' };
  return { n: Math.ceil(seconds / 60), unit: 'minute' };
}

export function waitText(seconds: number | null): string {
  const parts = waitParts(seconds);
  if (!parts) return 'Please wait a moment and try again.';
  return `Try again in ${plural(parts.n, parts.unit)}.`;
}

function retryAfterOf(error: HTTPError): number | null {
  return retryAfterSeconds(error.response.headers.get('Retry-After'));
}

/** The text a form or action shows for a failed call. */
export function userMessage(error: unknown, fallback: string): string {
  const limited = findHTTPError(error, 429);
  if (limited) return `Easy there. Too many requests. ${waitText(retryAfterOf(limited))}`;
  for (const item of causeChain(error)) {
    if (!(item instanceof HTTPError) || item.bodyText === null) continue;
    try {
      const body = v.safeParse(ApiError, JSON.parse(item.bodyText));
      if (body.success && body.output.propagate === true) return body.output.message;
    } catch {
      // Not JSON: nothing the service meant for the user.
    }
  }
  return fallback;
}

/** The largest wait among rate-limited failures, in seconds; undefined when none was rate-limited. */
export function largestRetryAfter(errors: readonly unknown[]): number | null | undefined {
  let found = false;
  let largest: number | null = null;
  for (const error of errors) {
    const limited = findHTTPError(error, 429);
    if (!limited) continue;
    found = true;
    const seconds = retryAfterOf(limited);
    if (seconds !== null && (largest === null || seconds > largest)) largest = seconds;
  }
  return found ? largest : undefined;
}

/** A loader's own answer when the service rate-limited one of its calls; null when none was. */
export function rateLimitResponse(errors: readonly unknown[]): Response | null {
  const seconds = largestRetryAfter(errors);
  if (seconds === undefined) return null;
  const headers: Record<string, string> = { 'Cache-Control': 'no-store' };
  if (seconds !== null) headers['Retry-After'] = String(seconds);
  return new Response(`Too many requests. ${waitText(seconds)}`, { status: 429, headers });
}

/** Ends a loader with its own 429 answer when the service rate-limited one of its calls. */
export function throwIfRateLimited(...errors: unknown[]): void {
  const limited = rateLimitResponse(errors.filter(Boolean));
  if (limited) throw limited;
}

/** How long a search waits before it may ask again. */
export function retryAfterMs(error: unknown): number {
  const limited = findHTTPError(error, 429);
  const seconds = limited ? retryAfterOf(limited) : null;
  return seconds === null ? 1_000 : seconds * 1_000;
}

/** Rate-limit toasts share one slot; a longer wait wins over a shorter one. */
export function showRateLimitToast(error: unknown): void {
  const limited = findHTTPError(error, 429);
  const parts = waitParts(limited ? retryAfterOf(limited) : null);
  showToast(userMessage(error, 'Easy there. Too many requests.'), 'warning', {
    duration: 6_000,
    dedupeKey: 'rate-limit',
    priority: parts ? parts.n * (parts.unit === 'minute' ? 60 : 1) : 0,
  });
}
