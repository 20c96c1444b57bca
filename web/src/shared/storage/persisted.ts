import * as v from 'valibot';
import { create, type StateCreator, type StoreApi, type UseBoundStore } from 'zustand';
import { persist, type PersistOptions, type PersistStorage, type StorageValue } from 'zustand/middleware';
import { readLocal, removeLocal, writeLocal } from './guarded';

export const PERSIST_VERSION = 0;

/**
 * Local storage as the persistence middleware sees it: guarded, and an entry that is not
 * {"state": object, "version": 0} reads as absent (so it is neither taken over nor migrated).
 */
function guardedJsonStorage<S>(): PersistStorage<S> {
  return {
    getItem(name) {
      const text = readLocal(name);
      if (text === null) return null;
      try {
        const value = JSON.parse(text) as unknown;
        if (typeof value !== 'object' || value === null) return null;
        const { state, version } = value as { state?: unknown; version?: unknown };
        if (version !== PERSIST_VERSION || typeof state !== 'object' || state === null || Array.isArray(state)) {
          return null;
        }
        return { state: state as S, version };
      } catch {
        return null;
      }
    },
    setItem(name, value: StorageValue<S>) {
      writeLocal(name, JSON.stringify({ state: value.state, version: value.version }));
    },
    removeItem(name) {
      removeLocal(name);
    },
  };
}

export type PersistedStore<T> = UseBoundStore<StoreApi<T>> & {
  persist: { rehydrate: () => Promise<void> | void; clearStorage: () => void };
};

/** The kept fields of a store, each with the schema its stored value must pass. */
export type StoreShape<T, K extends keyof T> = { readonly [P in K]: v.GenericSchema<unknown, T[P]> };

/**
 * A zustand store kept under one local-storage key as {"state": the kept fields, "version": 0}.
 * Only the fields of `shape` are written and read back; a stored field that fails its schema counts
 * as absent, and what passes is merged over the defaults. When another window of the origin changes
 * the entry, this window reads it again, so all stay in step.
 */
export function persistedStore<T extends object, K extends keyof T & string>(
  name: string,
  initializer: StateCreator<T, [['zustand/persist', unknown]], []>,
  shape: StoreShape<T, K>,
): PersistedStore<T> {
  const keep = Object.keys(shape) as K[];
  const pick = (state: T): Partial<Pick<T, K>> => {
    const kept: Partial<Pick<T, K>> = {};
    for (const key of keep) kept[key] = state[key];
    return kept;
  };
  const readBack = (stored: unknown): Partial<Pick<T, K>> => {
    const kept: Partial<Pick<T, K>> = {};
    if (typeof stored !== 'object' || stored === null) return kept;
    for (const key of keep) {
      if (!(key in stored)) continue;
      const parsed = v.safeParse(shape[key], (stored as Record<string, unknown>)[key]);
      if (parsed.success) kept[key] = parsed.output;
    }
    return kept;
  };
  const options: PersistOptions<T, Partial<Pick<T, K>>> = {
    name,
    version: PERSIST_VERSION,
    storage: guardedJsonStorage<Partial<Pick<T, K>>>(),
    partialize: pick,
    merge: (stored, current) => ({ ...current, ...readBack(stored) }),
  };
  const store = create<T>()(persist(initializer, options)) as unknown as PersistedStore<T>;

  if (typeof window !== 'undefined') {
    window.addEventListener('storage', (event) => {
      if (event.key === name || event.key === null) void store.persist.rehydrate();
    });
  }
  return store;
}
