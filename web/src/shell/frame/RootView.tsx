import { lazy, Suspense } from 'preact/compat';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { ToastList } from './ToastList';
import { isFloatingWindow, useRootData } from '../../shared/api/rootData';
import { themeStore, watchTheme } from '../../shared/ui/theme';
import { Outlet, useSnapshot } from '../../shared/router/components';
import type { MetaArgs, RouteModule, ShouldRevalidateArgs } from '../../shared/router/types';
import { recordPath } from './pathHistory';
import { errorStatus, RootErrorBoundary } from './ErrorViews';
import { Spinner } from '../../shared/ui/Spinner';

let framesModule: typeof import('./frames') | undefined;
const loadFrames = () =>
  import('./frames').then((m) => {
    framesModule = m;
    return m;
  });
const loadPlayerHost = () => import('../../features/room/view/player/PersistentPlayerHost');
const DesktopFrame = lazy(() => loadFrames().then((m) => ({ default: m.DesktopFrame })));
const FloatingFrame = lazy(() => loadFrames().then((m) => ({ default: m.FloatingFrame })));

/**
 * The window's frame: its own component once its code has arrived (it usually has by the first
 * render), so that render mounts the frame, and the title bar that shows the window, in its first
 * commit instead of a spinner first. Chosen once per view: changing the component would remount
 * the page.
 */
function frameFor(floating: boolean) {
  if (framesModule) return floating ? framesModule.FloatingFrame : framesModule.DesktopFrame;
  return floating ? FloatingFrame : DesktopFrame;
}
// The room players, their stores' live copy and casting. The main window's first frame does without
// them: they load once it has been painted, so their code does not hold up the frame that shows the
// window. The floating window's page is the player, so there they load with the frame.
const PersistentPlayerHost = lazy(() => loadPlayerHost().then((m) => ({ default: m.PersistentPlayerHost })));

/**
 * Starts loading the window's frame (and in the floating window the player host) at once, so they
 * arrive while the start route loads instead of after the first render asks for them (a failed load
 * is tried again then).
 */
export function preloadRootView(): Promise<unknown> {
  const floating = isFloatingWindow(navigator.userAgent);
  return Promise.all([loadFrames(), floating ? loadPlayerHost() : null]).catch(() => undefined);
}

function usePathRecording() {
  const { url } = useSnapshot();
  useEffect(() => {
    if (url) recordPath(new URL(url).pathname);
  }, [url]);
}

/** Whether the view's first frame has been painted (two animation frames after it mounted). */
function useControlsPainted(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        document.documentElement.dataset.controlsPainted = 'true';
        setPainted(true);
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, []);
  return painted;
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
  const painted = useControlsPainted();
  useThemeSync();
  usePathRecording();
  const floating = rootData?.floating ?? false;
  const page = <Outlet fallback={<Spinner />} />;
  const waiting = <div id="persistent-player-host" hidden />;
  const player =
    floating || painted ? (
      <Suspense fallback={waiting}>
        <PersistentPlayerHost />
      </Suspense>
    ) : (
      waiting
    );
  const Frame = useMemo(() => frameFor(floating), [floating]);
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
