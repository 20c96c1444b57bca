import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { buildUrl, foldSlashes } from './url';

const base = 'http://localhost:3018/api/v2';

describe('addresses', () => {
  it.each([
    ['http://localhost:3018//api///v1', 'http://localhost:3018/api/v1'],
    ['http://localhost:3018/api/v1', 'http://localhost:3018/api/v1'],
  ])('folds %s', (input, output) => {
    expect(foldSlashes(input)).toBe(output);
  });

  it.each([
    ['no params', '/providers', undefined, `${base}/providers`],
    ['a placeholder', '/rooms/{id}', { id: 'a b/c' }, `${base}/rooms/a%20b%2Fc`],
    ['a repeated placeholder', '/x/{id}/y/{id}', { id: 7 }, `${base}/x/7/y/7`],
    ['a $path value', '/rooms/{id}/items/{itemId}', { id: 'r', $path: { itemId: 'i?' } }, `${base}/rooms/r/items/i%3F`],
    [
      'a query without empty fields',
      '/stats',
      { $search: { roomType: 'MUSIC', q: null, live: undefined, from: 0 } },
      `${base}/stats?roomType=MUSIC&from=0`,
    ],
    ['a boolean query', '/rooms/public', { $search: { live: true } }, `${base}/rooms/public?live=true`],
  ])('builds %s', (_label, path, params, url) => {
    expect(buildUrl({ base, path, params, validate: false })).toEqual([null, url]);
  });

  it.each([
    ['a placeholder without params', '/rooms/{id}', undefined, 'error constructing URL, path contains {}'],
    ['a placeholder left over', '/rooms/{id}', { other: 'x' }, 'error constructing URL, remaining contains {}'],
    ['a $path that is not an object', '/rooms/{id}', { $path: 'x' }, 'error $path validation failed'],
  ])('refuses %s', (_label, path, params, message) => {
    const [error] = buildUrl({ base, path, params, validate: true });
    expect(error?.message).toBe(message);
  });

  it('sends the validated query', () => {
    const searchSchema = v.object({ name: v.pipe(v.string(), v.trim(), v.minLength(1)) });
    expect(
      buildUrl({
        base,
        path: '/room-resolutions',
        params: { $search: { name: '  Jazz ' } },
        searchSchema,
        validate: true,
      }),
    ).toEqual([null, `${base}/room-resolutions?name=Jazz`]);
    const [error] = buildUrl({
      base,
      path: '/room-resolutions',
      params: { $search: { name: ' ' } },
      searchSchema,
      validate: true,
    });
    expect(error?.message).toBe('error extracting search params');
  });
});
