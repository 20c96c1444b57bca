import {
  createContext,
  type AnchorHTMLAttributes,
  type ComponentChildren,
  type ComponentType,
  type FormHTMLAttributes,
  type TargetedMouseEvent,
  type TargetedSubmitEvent,
} from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useSyncExternalStore } from 'preact/compat';
import { isScriptAddress } from './addresses';
import type { Fetcher } from './fetchers';
import type { Router } from './router';
import type { NavigateOptions, Snapshot, SubmitOptions } from './types';

export const RouterContext = createContext<Router | null>(null);

export function useRouter(): Router {
  const router = useContext(RouterContext);
  if (!router) throw new Error('useRouter outside RouterProvider');
  return router;
}

export function useSnapshot(): Snapshot {
  const router = useRouter();
  return useSyncExternalStore(router.subscribe, router.getSnapshot);
}

export function useRouteData<T = unknown>(): T {
  return useSnapshot().data as T;
}

export const useActionData = <T = unknown,>() => useSnapshot().actionData as T;
export const useParams = () => useSnapshot().params;
export const useRouteError = () => useSnapshot().error;

export function useLocation() {
  const router = useRouter();
  const snapshot = useSnapshot();
  return useMemo(() => {
    const info = router.location();
    const url = new URL(snapshot.url || location.href);
    return {
      pathname: url.pathname,
      search: url.search,
      hash: url.hash,
      href: url.href,
      state: info.state,
      key: info.key,
    };
  }, [router, snapshot.url]);
}

export function useNavigation() {
  const router = useRouter();
  const snapshot = useSnapshot();
  return { state: snapshot.state, url: snapshot.state === 'idle' ? null : router.pendingUrl() };
}

export interface NavigateTarget {
  pathname?: string;
  search?: string;
  hash?: string;
}

export function useNavigate() {
  const router = useRouter();
  return useCallback(
    (to: string | number | NavigateTarget, options?: NavigateOptions) => {
      if (typeof to === 'number' || typeof to === 'string') return router.navigate(to, options);
      const url = new URL(router.getSnapshot().url || location.href);
      if (to.pathname !== undefined) url.pathname = to.pathname;
      if (to.search !== undefined) url.search = to.search;
      if (to.hash !== undefined) url.hash = to.hash;
      return router.navigate(url.pathname + url.search + url.hash, options);
    },
    [router],
  );
}

export function useSearchParams() {
  const router = useRouter();
  const snapshot = useSnapshot();
  const params = useMemo(() => new URL(snapshot.url || location.href).searchParams, [snapshot.url]);
  const set = useCallback(
    (next: URLSearchParams | Record<string, string>, options?: NavigateOptions) => {
      const url = new URL(router.getSnapshot().url || location.href);
      const query = new URLSearchParams(next instanceof URLSearchParams ? next : Object.entries(next)).toString();
      return router.navigate(url.pathname + (query ? `?${query}` : ''), options);
    },
    [router],
  );
  return [params, set] as const;
}

export function useRevalidate() {
  const router = useRouter();
  return useCallback((reason?: string) => router.revalidate(reason ?? 'revalidation'), [router]);
}

/** A fetcher that lives as long as the view; `Form` submits through it. */
export function useFetcher() {
  const router = useRouter();
  const fetcher = useMemo(() => router.createFetcher(), [router]);
  useEffect(() => () => fetcher.dispose(), [fetcher]);
  const snapshot = useSyncExternalStore(fetcher.subscribe, fetcher.getSnapshot);
  const FetcherForm = useMemo(
    () =>
      function FetcherForm(props: FormProps) {
        return <Form {...props} fetcher={fetcher} />;
      },
    [fetcher],
  );
  return { ...snapshot, load: fetcher.load, submit: fetcher.submit, Form: FetcherForm };
}

/** The route's view, its error view, or what stands in while it loads. */
export function Outlet({ fallback }: { fallback?: ComponentChildren }) {
  const router = useRouter();
  const snapshot = useSnapshot();
  const module = router.moduleFor(snapshot.path);
  if (snapshot.error !== undefined) {
    const Boundary = module?.ErrorBoundary ?? ROOT_BOUNDARY.current;
    return Boundary ? <Boundary /> : null;
  }
  if (module?.default && (snapshot.state === 'idle' || snapshot.loaded)) {
    const View = module.default as ComponentType<{ key?: string }>;
    return <View key={snapshot.path} />;
  }
  if (module?.HydrateFallback && !snapshot.loaded) {
    const Fallback = module.HydrateFallback;
    return <Fallback />;
  }
  if (snapshot.state === 'idle' && snapshot.loaded) return null;
  return <>{fallback ?? <p role="status">Loading…</p>}</>;
}

/** The root's error view, used by routes without one of their own. */
export const ROOT_BOUNDARY: { current: ComponentType<Record<string, never>> | undefined } = { current: undefined };

export function RouterProvider({ router, children }: { router: Router; children: ComponentChildren }) {
  useEffect(() => {
    void router.start();
  }, [router]);
  return <RouterContext.Provider value={router}>{children}</RouterContext.Provider>;
}

function resolveHref(to: string, base: string): string {
  try {
    return new URL(to, base).href;
  } catch {
    return to;
  }
}

function isPlainClick(event: MouseEvent): boolean {
  return event.button === 0 && !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey;
}

export interface LinkProps extends Omit<AnchorHTMLAttributes<HTMLAnchorElement>, 'href' | 'target' | 'download'> {
  to: string;
  replace?: boolean;
  state?: unknown;
  preventScrollReset?: boolean;
  reloadDocument?: boolean;
  prefetch?: 'intent' | 'viewport' | 'none';
  prefetchData?: boolean;
  target?: string;
  download?: string | boolean;
}

export function Link({
  to,
  replace,
  state,
  preventScrollReset,
  reloadDocument,
  prefetch = 'intent',
  prefetchData,
  onClick,
  ...rest
}: LinkProps) {
  const router = useRouter();
  const snapshot = useSnapshot();
  const base = snapshot.url || location.href;
  // A script address in a page that holds the desktop bridge would run with its powers: never a link.
  const refused = isScriptAddress(to, base);
  const href = refused ? undefined : resolveHref(to, base);
  const ref = useRef<HTMLAnchorElement>(null);
  const done = useRef(false);

  const preload = useCallback(() => {
    if (refused || done.current || !href) return;
    done.current = true;
    router.preloadModule(href);
    if (prefetchData) router.prefetch(href);
  }, [router, href, refused, prefetchData]);

  useEffect(() => {
    done.current = false;
  }, [href]);

  useEffect(() => {
    if (prefetch !== 'viewport' || !ref.current || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        preload();
        observer.disconnect();
      }
    });
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [prefetch, preload]);

  const intent = prefetch === 'intent' ? preload : undefined;

  const handleClick = (event: TargetedMouseEvent<HTMLAnchorElement>) => {
    if (typeof onClick === 'function') onClick(event);
    if (refused) {
      event.preventDefault();
      return;
    }
    if (event.defaultPrevented || reloadDocument || !isPlainClick(event) || !href) return;
    if (rest.download !== undefined && rest.download !== false) return;
    if (rest.target && rest.target !== '_self') return;
    const url = new URL(href);
    if (url.origin !== router.origin()) return;
    event.preventDefault();
    void router.navigate(url.pathname + url.search + url.hash, {
      ...(replace !== undefined && { replace }),
      ...(state !== undefined && { state }),
      ...(preventScrollReset !== undefined && { preventScrollReset }),
    });
  };

  return (
    <a
      {...(rest as Record<string, unknown>)}
      ref={ref}
      href={href}
      onClick={handleClick}
      onPointerEnter={intent}
      onFocus={intent}
      onTouchStart={intent}
    />
  );
}

export interface NavLinkProps extends Omit<LinkProps, 'className'> {
  end?: boolean;
  className?: string | ((state: { isActive: boolean; isPending: boolean }) => string);
}

function isActivePath(shown: string, target: string, end: boolean | undefined): boolean {
  if (shown === target) return true;
  if (end || target === '/') return false;
  const prefix = target.endsWith('/') ? target : `${target}/`;
  return shown.startsWith(prefix);
}

export function NavLink({ end, className, ...props }: NavLinkProps) {
  const router = useRouter();
  const snapshot = useSnapshot();
  const base = snapshot.url || location.href;
  let targetPath = '';
  try {
    targetPath = new URL(props.to, base).pathname;
  } catch {
    targetPath = '';
  }
  const shownPath = snapshot.url ? new URL(snapshot.url).pathname : '';
  const pending = router.pendingUrl();
  const isActive = targetPath !== '' && isActivePath(shownPath, targetPath, end);
  const isPending = targetPath !== '' && pending !== null && isActivePath(new URL(pending).pathname, targetPath, end);
  const cls = typeof className === 'function' ? className({ isActive, isPending }) : className;
  return (
    <Link
      {...props}
      class={cls}
      aria-current={isActive ? 'page' : undefined}
      data-pending={isPending ? 'true' : undefined}
    />
  );
}

export interface FormProps extends Omit<FormHTMLAttributes<HTMLFormElement>, 'method' | 'action' | 'encType'> {
  method?: 'get' | 'post' | 'GET' | 'POST';
  action?: string;
  encType?: string;
  replace?: boolean;
  state?: unknown;
  reloadDocument?: boolean;
  fetcher?: Fetcher;
}

export function Form({
  method = 'get',
  action,
  encType,
  replace,
  state,
  reloadDocument,
  fetcher,
  onSubmit,
  ...rest
}: FormProps) {
  const router = useRouter();
  const snapshot = useSnapshot();
  const base = snapshot.url || location.href;

  const handleSubmit = (event: TargetedSubmitEvent<HTMLFormElement>) => {
    if (typeof onSubmit === 'function') onSubmit(event);
    if (event.defaultPrevented) return;
    const submitter = (event as unknown as SubmitEvent).submitter as HTMLButtonElement | HTMLInputElement | null;
    const target = submitter?.getAttribute('formaction') ?? action ?? '';
    const how = (submitter?.getAttribute('formmethod') ?? method).toUpperCase();
    if (isScriptAddress(target || base, base)) {
      event.preventDefault();
      return;
    }
    const url = new URL(target || base, base);
    if (reloadDocument || url.origin !== router.origin()) return;
    event.preventDefault();
    const form = new FormData(event.currentTarget);
    if (submitter?.name) form.append(submitter.name, submitter.value);
    const options: SubmitOptions & { action: string } = { method: how, action: url.href };
    if (encType !== undefined) options.encType = encType;
    if (replace !== undefined) options.replace = replace;
    if (state !== undefined) options.state = state;
    void (fetcher ?? router).submit(form, options);
  };

  return <form {...rest} method={method.toLowerCase()} action={action} encType={encType} onSubmit={handleSubmit} />;
}
