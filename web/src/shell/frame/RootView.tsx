import { lazy, Suspense } from 'preact/compat';
import { useEffect } from 'preact/hooks';
import { ToastList } from './ToastList';
import { useRootData } from '../../shared/api/rootData';
import { themeStore, watchTheme } from '../../shared/ui/theme';
import { Outlet, useSnapshot } from '../../shared/router/components';
import type { MetaArgs, RouteModule, ShouldRevalidateArgs } from '../../shared/router/types';
import { recordPath } from './pathHistory';
import { errorStatus, RootErrorBoundary } from './ErrorViews';
import { Spinner } from '../../shared/ui/Spinner';

const loadFrames = () => import('./frames');
const DesktopFrame = lazy(() => loadFrames().then((m) => ({ default: m.DesktopFrame })));
const FloatingFrame = lazy(() => loadFrames().then((m) => ({ default: m.FloatingFrame })));
// The room players, their stores' live copy and casting: loaded beside the frame, not before it.
const PersistentPlayerHost = lazy(() =>
  import('../../features/room/view/player/PersistentPlayerHost').then((m) => ({ default: m.PersistentPlayerHost })),
);

/**
 * Starts loading the window's frame and the player host at once, so they arrive while the start
 * route loads instead of after the first render asks for them (a failed load is tried again then).
 */
export function preloadRootView(): Promise<unknown> {
  return Promise.all([loadFrames(), import('../../features/room/view/player/PersistentPlayerHost')]).catch(
    () => undefined,
  );
}

function usePathRecording() {
  const { url } = useSnapshot();
  useEffect(() => {
    if (url) recordPath(new URL(url).pathname);
  }, [url]);
}

function useControlsPainted() {
  useEffect(() => {
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        document.documentElement.dataset.controlsPainted = 'true';
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, []);
}

function useThemeSync() {
  useEffect(() => {
    const store = themeStore();
    store.getState().syncTheme();
    return watchTheme(store);
  }, []);
}

/** The desktop application: "/index.html" is the document, so no document layout is rendered. */
export function DesktopRootView() {
  const rootData = useRootData();
  useControlsPainted();
  useThemeSync();
  usePathRecording();
  const floating = rootData?.floating ?? false;
  const page = <Outlet fallback={<Spinner />} />;
  const player = (
    <Suspense fallback={<div id="persistent-player-host" hidden />}>
      <PersistentPlayerHost />
    </Suspense>
  );
  const Frame = floating ? FloatingFrame : DesktopFrame;
  return (
    <>
      <ToastList compact />
      <Suspense fallback={<Spinner />}>
        <Frame remoteStatus={rootData?.remoteStatus} player={player}>
          {page}
        </Frame>
      </Suspense>
    </>
  );
}

export const ROOT_TITLE = 'Quib | Shared Music Queue & Listening Rooms';

export function rootMeta({ error }: MetaArgs) {
  if (errorStatus(error) === 404) return [{ title: 'Page Not Found | Quib' }, { name: 'robots', content: 'noindex' }];
  return [{ title: ROOT_TITLE }, { name: 'description', content: 'Shared rooms, made for listening together.' }];
}

/** The root data changes only with the user's name. */
export function rootShouldRevalidate({ formMethod, formAction }: ShouldRevalidateArgs): boolean {
  if (formMethod?.toUpperCase() !== 'POST' || !formAction) return false;
  return new URL(formAction, 'http://localhost').pathname === '/resources/profile';
}

export const rootModule: RouteModule = {
  default: DesktopRootView,
  ErrorBoundary: RootErrorBoundary,
  meta: rootMeta,
  shouldRevalidate: rootShouldRevalidate,
};
