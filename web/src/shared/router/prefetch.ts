import { isScriptAddress, prefetchKey } from './addresses';
import { isSubmitting, type PrefetchCache, type RouterCore } from './core';
import { runLoader } from './loaders';
import type { Outcome } from './values';

export const PREFETCH_LIMIT = 16;
export const PREFETCH_TTL = 30_000;

interface Entry {
  at: number;
  controller: AbortController;
  result: Promise<Outcome>;
}

/** Loads started ahead of a navigation, by origin, path and query: at most 16, each valid 30 s. */
export function createPrefetchCache(): PrefetchCache {
  const entries = new Map<string, Entry>();
  return {
    take(url: URL): Promise<Outcome> | null {
      const key = prefetchKey(url);
      const entry = entries.get(key);
      if (!entry) return null;
      entries.delete(key);
      if (Date.now() - entry.at >= PREFETCH_TTL) {
        entry.controller.abort();
        return null;
      }
      return entry.result;
    },
    start(url: URL, run: (signal: AbortSignal) => Promise<Outcome>) {
      const key = prefetchKey(url);
      const live = entries.get(key);
      if (live && Date.now() - live.at < PREFETCH_TTL) return;
      if (live) {
        live.controller.abort();
        entries.delete(key);
      }
      while (entries.size >= PREFETCH_LIMIT) {
        const [oldestKey, oldest] = entries.entries().next().value as [string, Entry];
        oldest.controller.abort();
        entries.delete(oldestKey);
      }
      const controller = new AbortController();
      const entry = { at: Date.now(), controller, result: run(controller.signal) };
      entries.set(key, entry);
      void entry.result.then((outcome) => {
        // An error or a redirect is no page to show later.
        if (outcome.kind !== 'data' && entries.get(key) === entry) entries.delete(key);
      });
    },
    clear() {
      for (const entry of entries.values()) entry.controller.abort();
      entries.clear();
    },
    size: () => entries.size,
  };
}

/** Loads a same-origin route's data into the cache; nothing while a submission runs. */
export function prefetch(core: RouterCore, base: string, address: string): void {
  if (isSubmitting(core)) return;
  let url: URL;
  try {
    url = new URL(address, base);
  } catch {
    return;
  }
  if (isScriptAddress(url.href) || url.origin !== new URL(core.history.href()).origin) return;
  const m = core.match(url.pathname);
  if (!m) return;
  core.prefetches.start(url, (signal) => runLoader(core.modules, m, url, 'prefetch', signal));
}
