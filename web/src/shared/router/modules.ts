import type { RouteDefinition, RouteModule } from './types';

/** Route modules, each loaded once and kept; a failed load is tried again the next time. */
export function createRouteModules(routes: readonly RouteDefinition[]) {
  const loaded = new Map<string, RouteModule>();
  const loads = new Map<string, Promise<RouteModule>>();
  return {
    load(route: RouteDefinition): Promise<RouteModule> {
      let load = loads.get(route.id);
      if (!load) {
        load = route.module().then(
          (module) => {
            loaded.set(route.id, module);
            return module;
          },
          (error: unknown) => {
            // A module that failed (a dropped connection, say) is fetched again next time.
            loads.delete(route.id);
            throw error;
          },
        );
        loads.set(route.id, load);
      }
      return load;
    },
    /** The module of a route, when it has loaded. */
    get: (route: RouteDefinition): RouteModule | undefined => loaded.get(route.id),
    /** The loaded module of the route with this pattern. */
    forPath(path: string): RouteModule | undefined {
      const route = routes.find((candidate) => candidate.path === path);
      return route ? loaded.get(route.id) : undefined;
    },
  };
}

export type RouteModules = ReturnType<typeof createRouteModules>;
