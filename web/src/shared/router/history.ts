import type { EntryState } from './types';

/** The part of the browser history the router uses; tests give it a memory copy. */
export interface RouterHistory {
  /** The current address, absolute. */
  href(): string;
  entry(): EntryState | null;
  push(href: string, entry: EntryState): void;
  replace(href: string, entry: EntryState): void;
  go(delta: number): void;
  /** Back and forward moves; gives the function that stops listening. */
  listen(onMove: (href: string, entry: EntryState | null) => void): () => void;
  /** Leaves the document for another address. */
  leave(href: string): void;
  scroll(): { x: number; y: number };
}

const ENTRY_KEY = '__quib';

function entryOf(state: unknown): EntryState | null {
  const entry = (state as Record<string, unknown> | null)?.[ENTRY_KEY];
  return typeof entry === 'object' && entry !== null ? (entry as EntryState) : null;
}

/** The browser's history; the entry state lives beside whatever else the page keeps there. */
export function browserHistory(win: Window = window): RouterHistory {
  const wrap = (entry: EntryState) => ({ ...(win.history.state as object | null), [ENTRY_KEY]: entry });
  return {
    href: () => win.location.href,
    entry: () => entryOf(win.history.state),
    push: (href, entry) => win.history.pushState({ [ENTRY_KEY]: entry }, '', href),
    replace: (href, entry) => win.history.replaceState(wrap(entry), '', href),
    go: (delta) => win.history.go(delta),
    listen(onMove) {
      const onPop = (event: PopStateEvent) => onMove(win.location.href, entryOf(event.state));
      win.addEventListener('popstate', onPop);
      return () => win.removeEventListener('popstate', onPop);
    },
    leave: (href) => win.location.assign(href),
    scroll: () => ({ x: win.scrollX, y: win.scrollY }),
  };
}

/** A history kept in memory: for tests, and for windows without a usable one. */
export function memoryHistory(start: string) {
  const entries: { href: string; entry: EntryState | null }[] = [{ href: start, entry: null }];
  let index = 0;
  const listeners = new Set<(href: string, entry: EntryState | null) => void>();
  const left: string[] = [];
  let position = { x: 0, y: 0 };
  const history: RouterHistory & {
    entries: typeof entries;
    left: string[];
    index(): number;
    setScroll(x: number, y: number): void;
  } = {
    entries,
    left,
    index: () => index,
    href: () => entries[index]!.href,
    entry: () => entries[index]!.entry,
    push(href, entry) {
      entries.splice(index + 1, entries.length, { href, entry });
      index = entries.length - 1;
    },
    replace(href, entry) {
      entries[index] = { href, entry };
    },
    go(delta) {
      const next = Math.min(entries.length - 1, Math.max(0, index + delta));
      if (next === index) return;
      index = next;
      for (const listener of listeners) listener(entries[index]!.href, entries[index]!.entry);
    },
    listen(onMove) {
      listeners.add(onMove);
      return () => listeners.delete(onMove);
    },
    leave: (href) => void left.push(href),
    scroll: () => position,
    setScroll(x, y) {
      position = { x, y };
    },
  };
  return history;
}
