import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RouteDefinition } from '../../shared/router/types';
import { ORIGIN, route, setup } from '../../test/router';
import { installDeploymentWatcher } from './install';
import type { DeploymentManifest } from './manifest';

const hex = (c: string) => c.repeat(24);
const BUILD: DeploymentManifest = {
  version: hex('a'),
  shared: hex('s'),
  routes: [
    { path: '/library', fingerprint: hex('1') },
    { path: '/broken', fingerprint: hex('2') },
    { path: '/form', fingerprint: hex('3') },
  ],
};
const NEW_BROKEN: DeploymentManifest = {
  ...BUILD,
  version: hex('b'),
  routes: [BUILD.routes![0]!, { path: '/broken', fingerprint: hex('9') }, BUILD.routes![2]!],
};

/** A lazily loaded page as the bundler's loader fails it: the preload event first, then the error. */
function lazyPage(path: string) {
  let failing = true;
  const attempts = { count: 0 };
  const definition: RouteDefinition = {
    id: path,
    path,
    dataEndpoint: '/_nuvas',
    module: () => {
      attempts.count++;
      if (!failing) return Promise.resolve({ clientLoader: () => path, default: () => null });
      const event = new Event('vite:preloadError', { cancelable: true });
      window.dispatchEvent(event);
      // A prevented event makes the loader resolve with nothing, as the bundler's does.
      return event.defaultPrevented
        ? Promise.resolve(undefined as never)
        : Promise.reject(new TypeError('Failed to fetch dynamically imported module'));
    },
  };
  return { definition, attempts, heal: () => (failing = false) };
}

function watched(manifest: DeploymentManifest) {
  const broken = lazyPage('/broken');
  const action = { release: () => undefined as void };
  const routes = [
    route('/library', { clientLoader: () => 'library' }),
    route(
      '/form',
      {
        clientLoader: () => 'form',
        clientAction: () =>
          new Promise<Response>(
            (resolve) =>
              (action.release = () => resolve(new Response(null, { status: 302, headers: { Location: '/library' } }))),
          ),
      },
      { clientAction: true },
    ),
    broken.definition,
  ];
  const { router, history } = setup(routes, '/library');
  routers.push(router);
  let answer: (() => void) | null = null;
  let hold = false;
  const read = { count: 0 };
  const fetch = vi.fn(
    () =>
      new Promise<Response>((resolve) => {
        const body = { ok: true, json: async () => (read.count++, manifest) } as unknown as Response;
        if (hold) answer = () => resolve(body);
        else resolve(body);
      }),
  );
  const reload = vi.fn();
  installDeploymentWatcher(router, {
    deployment: BUILD,
    fetch: fetch as never,
    reload,
    here: () => new URL(router.getSnapshot().url || ORIGIN + '/library'),
  });
  return {
    router,
    history,
    broken,
    fetch,
    read,
    reload,
    action,
    /** Keeps the next manifest answers until `answerManifest`. */
    holdManifest: () => (hold = true),
    answerManifest: () => answer?.(),
  };
}

const path = (router: ReturnType<typeof setup>['router']) => new URL(router.getSnapshot().url).pathname;

/** Lets the promise callbacks that a settled answer started run to their end. */
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

const routers: ReturnType<typeof setup>['router'][] = [];
beforeEach(() => sessionStorage.clear());
afterEach(() => {
  for (const router of routers.splice(0)) router.dispose();
});

describe('a page module that fails to load', () => {
  it('with no new build, fails as without the watcher and loads again on the next visit', async () => {
    const { router, broken, reload, fetch } = watched(BUILD);
    await router.start();
    await router.navigate('/broken');
    await vi.waitFor(() => expect(router.getSnapshot().error).toBeInstanceOf(TypeError));
    expect(fetch).toHaveBeenCalled();
    expect(reload).not.toHaveBeenCalled();
    expect(router.getSnapshot().state).toBe('idle');

    await router.navigate('/library');
    broken.heal();
    await router.navigate('/broken');
    expect(router.getSnapshot()).toMatchObject({ data: '/broken', error: undefined });
    expect(broken.attempts.count).toBe(2);
  });

  it('with a new build of that route, keeps the shown page and loads the address as a new document', async () => {
    const { router, reload } = watched(NEW_BROKEN);
    await router.start();
    await router.navigate('/broken');
    await vi.waitFor(() => expect(reload).toHaveBeenCalledWith(new URL(ORIGIN + '/broken'), false));
    expect(router.getSnapshot()).toMatchObject({ data: 'library', error: undefined });
  });

  it('drops the reload when a newer navigation came while the check ran', async () => {
    const { router, reload, holdManifest, answerManifest, fetch, read } = watched(NEW_BROKEN);
    await router.start();
    holdManifest();
    void router.navigate('/broken');
    await vi.waitFor(() => expect(fetch).toHaveBeenCalled());
    await router.navigate('/library?tab=mine');
    answerManifest();
    await vi.waitFor(() => expect(read.count).toBe(1));
    await settled();
    await vi.waitFor(() => expect(router.getSnapshot().url).toBe(ORIGIN + '/library?tab=mine'));
    expect(reload).not.toHaveBeenCalled();
    expect(router.getSnapshot().error).toBeUndefined();
  });

  it('keeps the reload while a submission is under way and makes it once the submission ends', async () => {
    const { router, reload, action, read } = watched(NEW_BROKEN);
    await router.start();
    const fetcher = router.createFetcher();
    const posted = fetcher.submit({ a: '1' }, { method: 'post', action: '/form' });
    void router.navigate('/broken');
    // The check answers while the post runs: the submission keeps the reload waiting.
    await vi.waitFor(() => expect(read.count).toBe(1));
    await settled();
    expect(reload).not.toHaveBeenCalled();
    expect(router.getSnapshot()).toMatchObject({ data: 'library', error: undefined });
    action.release();
    await posted;
    await vi.waitFor(() => expect(reload).toHaveBeenCalledWith(new URL(ORIGIN + '/broken'), false));
  });
  it('drops a kept reload when a navigation comes before the submission ends', async () => {
    const { router, reload, action, read } = watched(NEW_BROKEN);
    await router.start();
    const fetcher = router.createFetcher();
    const posted = fetcher.submit({ a: '1' }, { method: 'post', action: '/form' });
    void router.navigate('/broken');
    await vi.waitFor(() => expect(read.count).toBe(1));
    await settled();
    await router.navigate('/library?tab=mine');
    action.release();
    await posted;
    await settled();
    expect(reload).not.toHaveBeenCalled();
    expect(router.getSnapshot()).toMatchObject({
      url: ORIGIN + '/library?tab=mine',
      data: 'library',
      error: undefined,
      state: 'idle',
    });
  });
});

describe('navigations and history moves', () => {
  it('loads a changed route as a new document once the manifest is known, never during a submission', async () => {
    const { router, reload, action } = watched({ version: hex('b') });
    await router.start();
    await router.navigate('/library?tab=recent');
    await vi.waitFor(() => expect(router.getSnapshot().data).toBe('library'));
    // The manifest is known now: the next navigation to another address reloads, unless a post runs.
    const fetcher = router.createFetcher();
    const posted = fetcher.submit({ a: '1' }, { method: 'post', action: '/form' });
    await router.navigate('/form');
    expect(path(router)).toBe('/form');
    expect(reload).not.toHaveBeenCalled();
    action.release();
    await posted;
    await router.navigate('/library?tab=mine');
    expect(reload).toHaveBeenCalledWith(new URL(ORIGIN + '/library?tab=mine'), false);
    expect(path(router)).toBe('/form');
  });

  it('hands a back move to the router when the reload does not happen', async () => {
    const { router, reload, history } = watched({ version: hex('b') });
    await router.start();
    await router.navigate('/form');
    await vi.waitFor(() => expect(router.getSnapshot().data).toBe('form'));
    sessionStorage.setItem(`_nuvas:deployment:${ORIGIN}/_nuvas-manifest.json:${hex('a')}`, '1');
    history.go(-1);
    await vi.waitFor(() => expect(router.getSnapshot()).toMatchObject({ data: 'library', state: 'idle' }));
    expect(reload).not.toHaveBeenCalled();
    sessionStorage.clear();
    history.go(1);
    await vi.waitFor(() => expect(reload).toHaveBeenCalledWith(new URL(ORIGIN + '/form'), false));
    expect(path(router)).toBe('/library');
  });
});
