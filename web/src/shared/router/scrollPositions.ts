import type { RouterHistory } from './history';

/** The window's scroll position per history key, saved before each navigation and move. */
export function createScrollPositions(history: RouterHistory) {
  const positions = new Map<string, { x: number; y: number }>();
  return {
    save(key: string) {
      positions.set(key, history.scroll());
    },
    get: (key: string) => positions.get(key),
  };
}

export type ScrollPositions = ReturnType<typeof createScrollPositions>;
