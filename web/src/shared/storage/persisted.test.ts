import * as v from 'valibot';
import { beforeEach, describe, expect, it } from 'vitest';
import { persistedStore } from './persisted';

interface Counter {
  count: number;
  label: string;
  transient: number;
  bump(): void;
}

let n = 0;
function makeStore(name = `test-store-${++n}`) {
  const store = persistedStore<Counter, 'count' | 'label'>(
    name,
    (set, get) => ({
      count: 0,
      label: 'none',
      transient: 0,
      bump: () => set({ count: get().count + 1, transient: 9 }),
    }),
    { count: v.number(), label: v.string() },
  );
  return { store, name };
}

beforeEach(() => localStorage.clear());

describe('persistedStore', () => {
  it('writes only the kept fields as {"state", "version": 0}', () => {
    const { store, name } = makeStore();
    store.getState().bump();
    expect(JSON.parse(localStorage.getItem(name)!)).toEqual({ state: { count: 1, label: 'none' }, version: 0 });
  });

  it.each([
    [
      'a stored entry',
      { state: { count: 5, transient: 7, extra: 1 }, version: 0 },
      { count: 5, label: 'none', transient: 0 },
    ],
    ['another version', { state: { count: 5 }, version: 1 }, { count: 0, label: 'none', transient: 0 }],
    ['a state that is not an object', { state: [1], version: 0 }, { count: 0, label: 'none', transient: 0 }],
    ['unreadable JSON', '{broken', { count: 0, label: 'none', transient: 0 }],
    [
      'fields of the wrong type',
      { state: { count: '5', label: 'kept' }, version: 0 },
      { count: 0, label: 'kept', transient: 0 },
    ],
  ])('starts from %s merged over the defaults', (_label, stored, expected) => {
    const name = `test-store-${++n}`;
    localStorage.setItem(name, typeof stored === 'string' ? stored : JSON.stringify(stored));
    const { store } = makeStore(name);
    const { count, label, transient } = store.getState();
    expect({ count, label, transient }).toEqual(expected);
    expect(store.getState()).not.toHaveProperty('extra');
  });

  it('follows a change made by another window', async () => {
    const { store, name } = makeStore();
    const value = JSON.stringify({ state: { count: 42, label: 'other' }, version: 0 });
    localStorage.setItem(name, value);
    window.dispatchEvent(new StorageEvent('storage', { key: name, newValue: value }));
    await expect.poll(() => store.getState().count, { timeout: 1_000 }).toBe(42);
    expect(store.getState().label).toBe('other');
  });

  it('ignores changes of other keys', async () => {
    const { store } = makeStore();
    localStorage.setItem('unrelated', '1');
    window.dispatchEvent(new StorageEvent('storage', { key: 'unrelated', newValue: '1' }));
    await Promise.resolve();
    expect(store.getState().count).toBe(0);
  });
});
