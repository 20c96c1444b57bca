import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  readCookie,
  readLocal,
  readLocalJson,
  readSession,
  removeLocal,
  writeCookie,
  writeLocal,
  writeSession,
} from './guarded';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

describe('guarded storage', () => {
  it('reads and writes as usual', () => {
    expect(writeLocal('k', 'v')).toBe(true);
    expect(readLocal('k')).toBe('v');
    removeLocal('k');
    expect(readLocal('k')).toBeNull();
    writeSession('s', '1');
    expect(readSession('s')).toBe('1');
  });

  it.each(['getItem', 'setItem', 'removeItem'] as const)('treats a throwing %s as absent storage', (method) => {
    localStorage.setItem('k', 'v');
    const real = window.localStorage;
    const failing = {
      getItem: (key: string) => real.getItem(key),
      setItem: (key: string, value: string) => real.setItem(key, value),
      removeItem: (key: string) => real.removeItem(key),
      [method]: () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      },
    };
    vi.spyOn(window, 'localStorage', 'get').mockReturnValue(failing as unknown as Storage);
    expect(() => {
      readLocal('k');
      writeLocal('k', 'w');
      removeLocal('k');
    }).not.toThrow();
    if (method === 'getItem') expect(readLocal('k')).toBeNull();
    if (method === 'setItem') expect(writeLocal('k', 'w')).toBe(false);
  });

  it('treats storage that cannot even be reached as absent', () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(readLocal('k')).toBeNull();
    expect(writeLocal('k', 'v')).toBe(false);
    expect(() => removeLocal('k')).not.toThrow();
  });

  it('reads unreadable JSON as absent', () => {
    localStorage.setItem('j', '{oops');
    expect(readLocalJson('j')).toBeUndefined();
  });

  it('finds a cookie by its exact name', () => {
    writeCookie('quib-a', '1');
    writeCookie('xquib-a', '2');
    expect(readCookie('quib-a')).toBe('1');
    expect(readCookie('quib')).toBeNull();
  });
});
