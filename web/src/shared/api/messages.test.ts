import { afterEach, describe, expect, it, vi } from 'vitest';
import { ClientError, HTTPError } from './errors';
import { rateLimitResponse, retryAfterMs, showRateLimitToast, userMessage, waitText } from './messages';
import { SHOW_TOAST_EVENT, type ToastDetail } from './toast';

function failure(status: number, headers: Record<string, string> = {}, body: string | null = null): ClientError {
  const http = new HTTPError('get', new Response(null, { status, headers }), body);
  return new ClientError('error doing request in get', {
    cause: new ClientError('error further retries suppressed', { cause: http }),
  });
}

describe('wait texts', () => {
  it.each([
    [null, 'Please wait a moment and try again.'],
    [1, 'Try again in 1 second.'],
    [30, 'Try again in 30 seconds.'],
    [59, 'Try again in 59 seconds.'],
    [60, 'Try again in 1 minute.'],
    [61, 'Try again in 2 minutes.'],
    [90, 'Try again in 2 minutes.'],
    [3600, 'Try again in 60 minutes.'],
  ])('%s seconds read "%s"', (seconds, text) => {
    expect(waitText(seconds)).toBe(text);
  });
});

describe('userMessage', () => {
  it.each([
    ['Retry-After 90', { 'Retry-After': '90' }, 'Easy there. Too many requests. Try again in 2 minutes.'],
    ['Retry-After 1', { 'Retry-After': '1' }, 'Easy there. Too many requests. Try again in 1 second.'],
    ['no Retry-After', {}, 'Easy there. Too many requests. Please wait a moment and try again.'],
    ['Retry-After 0', { 'Retry-After': '0' }, 'Easy there. Too many requests. Please wait a moment and try again.'],
    ['Retry-After 1.5', { 'Retry-After': '1.5' }, 'Easy there. Too many requests. Please wait a moment and try again.'],
    [
      'an HTTP date',
      { 'Retry-After': 'Wed, 21 Oct 2015 07:28:00 GMT' },
      'Easy there. Too many requests. Please wait a moment and try again.',
    ],
  ])('reads a 429 with %s', (_label, headers, text) => {
    expect(userMessage(failure(429, headers), 'Fallback.')).toBe(text);
  });

  it.each([
    [
      'a propagated service error',
      '{"namespace":"rooms","error":"song_room_admin_required","message":"Only admins can add.","propagate":true}',
      'Only admins can add.',
    ],
    [
      'a service error not meant for the user',
      '{"namespace":"rooms","error":"x","message":"Internal detail"}',
      'Fallback.',
    ],
    ['a body that is not JSON', '<html>', 'Fallback.'],
    ['no body', null, 'Fallback.'],
  ])('reads %s', (_label, body, text) => {
    expect(userMessage(failure(403, {}, body), 'Fallback.')).toBe(text);
  });

  it('falls back for failures without an answer', () => {
    expect(userMessage(new ClientError('error doing request in get', { cause: new TypeError('x') }), 'Fallback.')).toBe(
      'Fallback.',
    );
  });
});

describe('rate limits', () => {
  afterEach(() => vi.restoreAllMocks());

  it('answers a loader with the largest wait among its failures', async () => {
    const response = rateLimitResponse([
      failure(502),
      failure(429, { 'Retry-After': '5' }),
      failure(429, { 'Retry-After': '120' }),
    ]);
    expect(response?.status).toBe(429);
    expect(response?.headers.get('Retry-After')).toBe('120');
    expect(response?.headers.get('Cache-Control')).toBe('no-store');
    expect(await response?.text()).toBe('Too many requests. Try again in 2 minutes.');
  });

  it('answers nothing when no call was rate-limited', () => {
    expect(rateLimitResponse([failure(502)])).toBeNull();
  });

  it.each([
    [{ 'Retry-After': '7' }, 7_000],
    [{}, 1_000],
  ])('tells a search how long to wait (%o)', (headers, ms) => {
    expect(retryAfterMs(failure(429, headers))).toBe(ms);
  });

  it('raises a warning toast whose priority is the wait in seconds', () => {
    const seen: ToastDetail[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent<ToastDetail>).detail);
    window.addEventListener(SHOW_TOAST_EVENT, listener);
    showRateLimitToast(failure(429, { 'Retry-After': '90' }));
    window.removeEventListener(SHOW_TOAST_EVENT, listener);
    expect(seen).toEqual([
      {
        message: 'Easy there. Too many requests. Try again in 2 minutes.',
        type: 'warning',
        duration: 6_000,
        dedupeKey: 'rate-limit',
        priority: 120,
      },
    ]);
  });
});
