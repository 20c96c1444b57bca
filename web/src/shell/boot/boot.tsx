import { render } from 'preact';
import { ROOT_BOUNDARY, RouterProvider } from '../../shared/router/components';
import { createRouter, type Router } from '../../shared/router/router';
import type { RouteDefinition, RouteModule } from '../../shared/router/types';
import { usePlaybackStore } from '../../features/playback/store';
import { StartFailureScreen } from '../frame/StartFailureScreen';
import { RootErrorBoundary } from '../frame/ErrorViews';
import { startAnalytics, type DesktopProperties } from '../../shared/analytics/analytics';
import { defaultRootData, publishRootData, replaceRootData } from '../../shared/api/rootData';
import { desktopStartStep } from './start';
import { installDeploymentWatcher, reloadForFailedStart } from '../deploy/install';
import { parseManifest } from '../deploy/manifest';
import { pageBridge } from '../../shared/desktop/bridge';

export const ROOT_LOADER_PATH = '/resources/root';

export interface BootOptions {
  routes: readonly RouteDefinition[];
  rootModule: RouteModule;
  deployment?: unknown;
  win?: Window;
}

/** Waits for the critical style sheet in web mode (the desktop links its sheet directly). */
async function waitForStylesheet(doc: Document): Promise<void> {
  const link = doc.querySelector<HTMLLinkElement>('link[rel="stylesheet"][data-critical]');
  if (!link) return;
  let failed = false;
  if (!link.sheet) {
    await new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, 1_000);
      const done = (event: Event) => {
        failed = event.type === 'error';
        clearTimeout(timer);
        resolve();
      };
      link.addEventListener('load', done, { once: true });
      link.addEventListener('error', done, { once: true });
    });
  }
  if (!link.sheet && !failed) {
    const url = new URL(link.href, doc.baseURI);
    if (url.origin !== location.origin && url.pathname.startsWith('/assets/')) link.href = url.pathname + url.search;
  }
  link.media = 'all';
}

function desktopProperties(win: Window, floating: boolean): DesktopProperties | undefined {
  const bridge = pageBridge(win);
  if (!bridge) return undefined;
  return {
    platform: typeof bridge.platform === 'string' ? bridge.platform : '',
    version: typeof bridge.version === 'string' ? bridge.version : '',
    window: floating ? 'floating' : 'main',
  };
}

export async function startRouter(options: BootOptions, container: Element): Promise<Router> {
  const router = createRouter({
    routes: options.routes,
    root: { module: options.rootModule, loaderPath: ROOT_LOADER_PATH, id: 'root', onData: publishRootData },
    deployment: options.deployment,
  });
  const deployment = parseManifest(options.deployment);
  if (deployment) installDeploymentWatcher(router, { deployment });
  try {
    await router.preloadStart();
  } catch (error) {
    router.dispose();
    // A start route whose code is gone may belong to an older build than the server's.
    if (deployment) await reloadForFailedStart({ deployment }).catch(() => undefined);
    throw error;
  }
  ROOT_BOUNDARY.current = options.rootModule.ErrorBoundary ?? RootErrorBoundary;
  const View = options.rootModule.default!;
  render(
    <RouterProvider router={router}>
      <View />
    </RouterProvider>,
    container,
  );
  return router;
}

/** The entry module's work, once per document. */
export async function boot(options: BootOptions): Promise<Router | null> {
  const win = options.win ?? window;
  const doc = win.document;
  const html = doc.documentElement;
  if (html.dataset.quibStarted) return null;
  html.dataset.quibStarted = 'true';
  const desktop = html.dataset.shell === 'desktop';
  const container = doc.getElementById('root') ?? doc.body;

  let started: Promise<Router> | undefined;
  if (desktop) {
    usePlaybackStore.getState().setPositionUpdates('host-only');
    desktopStartStep(win);
    // Once the start address is settled, the start route's code loads while the rest runs; the router
    // renders only after it has arrived, when the root data below has been published.
    started = startRouter(options, container);
    const defaults = defaultRootData(doc);
    const properties = desktopProperties(win, defaults.floating);
    if (properties) void startAnalytics(properties, win);
    publishRootData(defaults);
    void replaceRootData(defaults);
  } else {
    void startAnalytics(undefined, win);
    await waitForStylesheet(doc);
  }

  try {
    return await (started ?? startRouter(options, container));
  } catch (error) {
    console.error('Unable to start Quib', error);
    render(<StartFailureScreen />, doc.getElementById('root') ?? doc.body);
    return null;
  }
}
