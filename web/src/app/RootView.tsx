import { LazyMotion, MotionConfig } from 'motion/react';
import { lazy, Suspense } from 'preact/compat';
import { useEffect } from 'preact/hooks';
import { ToastList } from '../components/ToastList';
import { useRootData } from '../boot/rootData';
import { themeStore, watchTheme } from '../boot/theme';
import { PersistentPlayerHost } from '../playback/PersistentPlayerHost';
import { RemoteControlProvider } from '../remote/RemoteControlProvider';
import { Outlet, useSnapshot } from '../router/components';
import type { MetaArgs, RouteModule, ShouldRevalidateArgs } from '../router/types';
import { recordPath } from './pathHistory';
import { errorStatus, RootErrorBoundary } from './ErrorViews';
import { Spinner } from './Spinner';

const DesktopShell = lazy(() => import('./DesktopShell'));

/** After the load event, when the browser is idle (at most a second later). */
function afterLoadIdle(): Promise<void> {
  return new Promise((resolve) => {
    const idle = () => {
      const request = (window as Window & { requestIdleCallback?: (cb: () => void, opts: { timeout: number }) => number })
        .requestIdleCallback;
      if (request) request(() => resolve(), { timeout: 1_000 });
      else setTimeout(resolve, 1);
    };
    if (document.readyState === 'complete') idle();
    else window.addEventListener('load', idle, { once: true });
  });
}

const loadMotionFeatures = () => afterLoadIdle().then(() => import('./motionFeatures').then((m) => m.default));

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
  return (
    <MotionConfig reducedMotion="user">
      <LazyMotion features={loadMotionFeatures}>
        <ToastList compact />
        <RemoteControlProvider initial={rootData?.remoteStatus}>
          {floating ? (
            <div class="floating-window flex h-screen flex-col">
              <PersistentPlayerHost />
              <div class="min-h-0 flex-1">{page}</div>
            </div>
          ) : (
            <Suspense fallback={<Spinner />}>
              <DesktopShell player={<PersistentPlayerHost />}>{page}</DesktopShell>
            </Suspense>
          )}
        </RemoteControlProvider>
      </LazyMotion>
    </MotionConfig>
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
