import { describe, expect, it, vi } from 'vitest';
import { parseExploreSearch } from './explore';
import { createExploreCache, exploreShouldRevalidate } from './exploreRoute';
import { homeShouldRevalidate } from './homeRoute';

const url = (address: string) => new URL(address, 'http://localhost:3018');
const args = (from: string, to: string, formAction?: string) => ({
  url: url(to),
  currentUrl: url(from),
  nextUrl: url(to),
  defaultShouldRevalidate: true,
  reason: formAction ? 'action' : 'navigation',
  ...(formAction && { formAction }),
});

describe('createExploreCache', () => {
  it('shares one answer between identical searches within five seconds', async () => {
    let clock = 0;
    const fetch = vi.fn(async () => ({ rooms: [], total: 0 }));
    const pages = createExploreCache(fetch, () => clock);
    const search = parseExploreSearch(new URLSearchParams('q=jazz'));
    await pages(search);
    clock = 4_999;
    await pages({ ...search });
    await pages({ ...search, from: 12 });
    expect(fetch).toHaveBeenCalledTimes(2);
    clock = 5_000;
    await pages(search);
    expect(fetch).toHaveBeenCalledTimes(3);
  });
});

describe('shouldRevalidate', () => {
  it.each([
    ['explore: a new search', exploreShouldRevalidate, '/rooms/explore?q=a', '/rooms/explore?q=b', undefined, true],
    [
      'explore: the same search written otherwise',
      exploreShouldRevalidate,
      '/rooms/explore?from=13',
      '/rooms/explore?from=12',
      undefined,
      true,
    ],
    [
      'explore: same search, other text',
      exploreShouldRevalidate,
      '/rooms/explore?q=a',
      '/rooms/explore?q=a%20',
      undefined,
      false,
    ],
    [
      'explore: after a profile post',
      exploreShouldRevalidate,
      '/rooms/explore',
      '/rooms/explore',
      '/resources/profile',
      false,
    ],
    ['home: only the mode changed', homeShouldRevalidate, '/?b=1&a=2', '/?a=2&b=1&mode=ai', undefined, false],
    ['home: another parameter changed', homeShouldRevalidate, '/?type=watch', '/?mode=ai', undefined, true],
    ['home: into the settings', homeShouldRevalidate, '/', '/settings/agents', undefined, false],
    ['home: to another page', homeShouldRevalidate, '/', '/library', undefined, true],
    ['home: after an agents post', homeShouldRevalidate, '/', '/', '/resources/agents', false],
  ] as const)('%s', (_, decide, from, to, action, answer) => expect(decide(args(from, to, action))).toBe(answer));
});
