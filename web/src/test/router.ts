import { expect } from 'vitest';
import { memoryHistory } from '../shared/router/history';
import { createRouter } from '../shared/router/router';
import type { RouteDefinition, RouteModule } from '../shared/router/types';

export const ORIGIN = 'http://localhost:3018';

/** A route of the test table whose module is already at hand. */
export function route(path: string, module: RouteModule = {}, flags: Partial<RouteDefinition> = {}): RouteDefinition {
  return { id: path, path, dataEndpoint: '/_nuvas', module: () => Promise.resolve(module), ...flags };
}

/** A router over a memory history that starts at `start`. */
export function setup(routes: RouteDefinition[], start = '/') {
  const history = memoryHistory(ORIGIN + start);
  const router = createRouter({ routes, history });
  return { router, history };
}

export const idle = async (router: ReturnType<typeof createRouter>) =>
  expect.poll(() => router.getSnapshot().state, { timeout: 1_000 }).toBe('idle');
