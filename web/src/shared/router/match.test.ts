import { describe, expect, it } from 'vitest';
import { createMatcher, matchPattern } from './match';

describe('matching', () => {
  const table = ['/resources/root', '/rooms/create', '/rooms/:id', '/', '/library', '/:id/*', '/*'].map((path) => ({
    path,
  }));

  it.each([
    ['/rooms/create', '/rooms/create', {}],
    ['/rooms/abc', '/rooms/:id', { id: 'abc' }],
    ['/rooms/abc/', '/rooms/:id', { id: 'abc' }],
    ['/', '/', {}],
    ['/library/', '/library', {}],
    ['/r1', '/:id/*', { id: 'r1', '*': '' }],
    ['/r1/chat/settings', '/:id/*', { id: 'r1', '*': 'chat/settings' }],
    ['/caf%C3%A9', '/:id/*', { id: 'café', '*': '' }],
    ['/a+b&c', '/:id/*', { id: 'a+b&c', '*': '' }],
    ['/100%', '/:id/*', { id: '100%', '*': '' }],
    ['/%E0%A4%A', '/:id/*', { id: '%E0%A4%A', '*': '' }],
  ])('%s → %s', (path, pattern, params) => {
    const found = createMatcher(table)(path);
    expect(found?.route.path).toBe(pattern);
    expect(found?.params).toEqual(params);
  });

  it('needs a non-empty segment for a parameter and equal counts without a rest', () => {
    expect(matchPattern('/rooms/:id', '/rooms//')).toBeNull();
    expect(matchPattern('/rooms/:id', '/rooms/a/b')).toBeNull();
    expect(matchPattern('/:id/*', '/')).toBeNull();
  });

  it('finds with its index what the plain first-match search finds', () => {
    const patterns = [
      '/a',
      '/a/:x',
      '/b/*',
      '/:p/c',
      '/c/:y/d',
      '/d',
      '/e/f',
      '/e/:z',
      '/f/g/h',
      '/g',
      '/h/*',
      '/i',
      '/j',
      '/k',
      '/l',
      '/m',
      '/n',
      '/o',
      '/p',
      '/q',
      '/r',
      '/s',
      '/t',
      '/u',
      '/:any/*',
      '/*',
    ].map((path) => ({ path }));
    const indexed = createMatcher(patterns);
    const plain = (path: string) => patterns.findIndex((p) => matchPattern(p.path, path) !== null);
    const paths = [
      '/a',
      '/a/1',
      '/b',
      '/b/1/2',
      '/x/c',
      '/c/1/d',
      '/c/1/e',
      '/e/f',
      '/e/q',
      '/f/g/h',
      '/h',
      '/u',
      '/zz',
      '/',
      '/p/c',
      '/d/c',
    ];
    for (const path of paths) expect(indexed(path)?.index ?? -1).toBe(plain(path));
  });
});
