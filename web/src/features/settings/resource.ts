import type { Router } from '../../shared/router/router';
import type { Fetcher } from '../../shared/router/fetchers';

export type ResourceAnswer = Record<string, unknown> & { error?: string };

const FAILED: ResourceAnswer = { error: 'The request failed' };

/** Runs one load or post on a fetcher of its own and gives the route's answer. */
async function withFetcher(router: Router, run: (fetcher: Fetcher) => Promise<void>): Promise<ResourceAnswer> {
  const fetcher = router.createFetcher();
  try {
    await run(fetcher);
    const { data, error } = fetcher.getSnapshot();
    return error !== undefined || typeof data !== 'object' || data === null ? FAILED : (data as ResourceAnswer);
  } catch {
    return FAILED;
  } finally {
    fetcher.dispose();
  }
}

export const loadResource = (router: Router, path: string) => withFetcher(router, (fetcher) => fetcher.load(path));

/** Posts a form to a resource route's action. */
export function postResource(router: Router, action: string, fields: Record<string, string>): Promise<ResourceAnswer> {
  const form = new FormData();
  for (const [key, value] of Object.entries(fields)) form.set(key, value);
  return withFetcher(router, (fetcher) => fetcher.submit(form, { method: 'post', action }));
}
