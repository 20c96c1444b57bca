import type { RouterCore } from './core';
import type { Match } from './match';
import type { RevalidateArgs, Revalidator, RouteDefinition, ShouldRevalidateArgs } from './types';

export function registerRevalidator(core: RouterCore, id: string, revalidator: Revalidator): () => void {
  core.revalidators.set(id, revalidator);
  return () => {
    if (core.revalidators.get(id) === revalidator) core.revalidators.delete(id);
  };
}

/** Runs every revalidator but `skip`; the prefetch cache is emptied first. */
export function revalidateAll(core: RouterCore, args: RevalidateArgs, skip: string | null): Promise<void> {
  core.prefetches.clear();
  const runs: Promise<void>[] = [];
  for (const [id, revalidator] of core.revalidators) {
    if (id === skip) continue;
    try {
      runs.push(Promise.resolve(revalidator(args)).catch(() => undefined));
    } catch {
      // One failing revalidator must not keep the others from reloading.
    }
  }
  return Promise.all(runs).then(() => undefined);
}

/** The route's `shouldRevalidate`; a route without one, or one that throws, reloads. */
export function shouldRevalidate(
  core: RouterCore,
  m: Match<RouteDefinition> | null,
  args: ShouldRevalidateArgs,
): boolean {
  if (!m) return true;
  const module = core.modules.get(m.route);
  if (!module?.shouldRevalidate) return true;
  try {
    return module.shouldRevalidate(args) !== false;
  } catch {
    return true;
  }
}

/** The arguments `shouldRevalidate` gets for a reload of the address. */
export function revalidationArgs(url: URL, args: RevalidateArgs): ShouldRevalidateArgs {
  const out: ShouldRevalidateArgs = {
    url,
    currentUrl: url,
    nextUrl: url,
    defaultShouldRevalidate: true,
    reason: args.reason,
  };
  if (args.formMethod !== undefined) out.formMethod = args.formMethod;
  if (args.formAction !== undefined) out.formAction = args.formAction;
  if (args.formData !== undefined) out.formData = args.formData;
  if ('actionResult' in args) out.actionResult = args.actionResult;
  return out;
}

/** Whether a revalidation reloads the address: its route is named (or no list given) and allows it. */
export function revalidates(core: RouterCore, address: string, args: RevalidateArgs): boolean {
  const url = new URL(address);
  const m = core.match(url.pathname);
  if (!m) return false;
  const named = !args.routes || args.routes.includes(m.route.id) || args.routes.includes(m.route.path);
  return named && shouldRevalidate(core, m, revalidationArgs(url, args));
}
