/** What matching needs of a route: its pattern. */
export interface Pattern {
  path: string;
}

export interface Match<R extends Pattern> {
  route: R;
  /** Position in the table. */
  index: number;
  params: Record<string, string>;
}

const trimSlash = (path: string) => (path.endsWith('/') ? path.slice(0, -1) : path);
const isDynamic = (pattern: string) => pattern.includes(':') || pattern.includes('*');

const SPLIT_CACHE_LIMIT = 256;
const splitCache = new Map<string, string[]>();

function splitPattern(pattern: string): string[] {
  let parts = splitCache.get(pattern);
  if (!parts) {
    if (splitCache.size >= SPLIT_CACHE_LIMIT) splitCache.clear();
    parts = trimSlash(pattern).split('/');
    splitCache.set(pattern, parts);
  }
  return parts;
}

/**
 * A segment as the pages see it. Only a segment with "%" is decoded, and one whose escapes are
 * malformed (a room named "100%", say) stays as it came: a bad address must reach the not-found view,
 * not stop the navigation.
 */
export function decodeSegment(segment: string): string {
  if (!segment.includes('%')) return segment;
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** The parameters when `pattern` matches `path`, else null. */
export function matchPattern(pattern: string, path: string): Record<string, string> | null {
  const target = trimSlash(path);
  if (!isDynamic(pattern)) return trimSlash(pattern) === target ? {} : null;
  const parts = splitPattern(pattern);
  const segments = target.split('/');
  const last = parts[parts.length - 1];
  const rest = last === '*';
  if (rest ? segments.length < parts.length - 1 : segments.length !== parts.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i]!;
    if (part === '*' && i === parts.length - 1) {
      params['*'] = segments.slice(i).join('/');
      break;
    }
    const segment = segments[i];
    if (segment === undefined) return null;
    if (part === '*') continue;
    if (part.startsWith(':')) {
      if (segment === '') return null;
      params[part.slice(1)] = decodeSegment(segment);
    } else if (part !== segment) {
      return null;
    }
  }
  return params;
}

const INDEX_THRESHOLD = 24;
const INDEX_DEPTH = 8;
const isFixed = (part: string) => part !== '' && part !== '*' && !part.startsWith(':');

/**
 * First match in table order. Above 24 routes an index narrows the search: each route is filed
 * under the first fixed segment (among its first 8) that no earlier route claimed, or under "".
 * A path looks in the groups of its own first 8 segments and in "", keeping the lowest position,
 * so the answer is the plain search's.
 */
export function createMatcher<R extends Pattern>(routes: readonly R[]) {
  const groups = new Map<string, number[]>();
  if (routes.length > INDEX_THRESHOLD) {
    const claimed = new Set<string>();
    routes.forEach((route, index) => {
      const parts = splitPattern(route.path).slice(0, INDEX_DEPTH);
      const key = parts.find((part) => isFixed(part) && !claimed.has(part)) ?? '';
      if (key) claimed.add(key);
      const group = groups.get(key) ?? [];
      group.push(index);
      groups.set(key, group);
    });
  }

  const at = (index: number, path: string): Match<R> | null => {
    const route = routes[index]!;
    const params = matchPattern(route.path, path);
    return params ? { route, index, params } : null;
  };

  return function match(path: string): Match<R> | null {
    if (groups.size === 0) {
      for (let i = 0; i < routes.length; i++) {
        const found = at(i, path);
        if (found) return found;
      }
      return null;
    }
    const keys = new Set(['', ...trimSlash(path).split('/').slice(0, INDEX_DEPTH)]);
    let best: Match<R> | null = null;
    for (const key of keys) {
      for (const index of groups.get(key) ?? []) {
        if (best && index >= best.index) break;
        const found = at(index, path);
        if (found) {
          best = found;
          break;
        }
      }
    }
    return best;
  };
}
