import { createStore } from 'zustand/vanilla';

/** The shown path and the one before it, within this document. */
export const pathHistory = createStore<{ current: string | null; previous: string | null }>()(() => ({
  current: null,
  previous: null,
}));

export function recordPath(path: string): void {
  const { current } = pathHistory.getState();
  if (current === path) return;
  pathHistory.setState({ current: path, previous: current });
}

export const hasPreviousPath = () => pathHistory.getState().previous !== null;
