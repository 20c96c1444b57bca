import type { ComponentType } from 'preact';

export type LoadReason = 'initial' | 'navigation' | 'prefetch' | 'revalidation' | 'action' | 'fetcher';

export interface LoaderArgs {
  request: Request;
  params: Record<string, string>;
  reason: LoadReason;
  /** The route data from the data endpoint; present where the route has a service loader. */
  serverLoader?: () => Promise<unknown>;
}

export interface ActionArgs {
  request: Request;
  params: Record<string, string>;
  /** Posts the same form to the data endpoint. */
  serverAction: () => Promise<unknown>;
}

export interface ShouldRevalidateArgs {
  url: URL;
  currentUrl: URL;
  nextUrl: URL;
  defaultShouldRevalidate: boolean;
  reason: string;
  formMethod?: string;
  formAction?: string;
  formData?: FormData;
  actionResult?: unknown;
}

export type MetaDescriptor =
  | { title: string }
  | { name: string; content: string }
  | { property: string; content: string }
  | { tagName: 'link'; [attribute: string]: string }
  | { 'script:ld+json': unknown };

export interface MetaArgs {
  data: unknown;
  error: unknown;
  params: Record<string, string>;
  location: URL;
}

export interface RouteModule {
  default?: ComponentType<Record<string, never>>;
  clientLoader?: (args: LoaderArgs) => unknown;
  clientAction?: (args: ActionArgs) => unknown;
  meta?: (args: MetaArgs) => MetaDescriptor[];
  shouldRevalidate?: (args: ShouldRevalidateArgs) => boolean;
  ErrorBoundary?: ComponentType<Record<string, never>>;
  HydrateFallback?: ComponentType<Record<string, never>>;
  viewTransition?: (update: () => void) => void;
}

export interface RouteFlags {
  loader?: boolean;
  clientAction?: boolean;
  meta?: boolean;
  shouldRevalidate?: boolean;
  ErrorBoundary?: boolean;
  /** Declared with a page loader whose service loader is the data endpoint. */
  pageLoader?: boolean;
}

export interface RouteDefinition extends RouteFlags {
  id: string;
  path: string;
  dataEndpoint: string;
  module: () => Promise<RouteModule>;
}

export type NavigationState = 'idle' | 'loading' | 'submitting';

export interface Snapshot {
  url: string;
  path: string;
  params: Record<string, string>;
  state: NavigationState;
  loaded: boolean;
  data: unknown;
  actionData: unknown;
  error: unknown;
}

export type HistoryAction = 'PUSH' | 'REPLACE' | 'POP';

export interface EntryState {
  type: HistoryAction;
  state: unknown;
  key: string;
  preventScrollReset: boolean;
}

export interface NavigateOptions {
  replace?: boolean;
  state?: unknown;
  preventScrollReset?: boolean;
}

export type Submittable = FormData | HTMLFormElement | URLSearchParams | Record<string, unknown>;

export interface SubmitOptions {
  method?: string;
  encType?: string;
  replace?: boolean;
  state?: unknown;
  preventScrollReset?: boolean;
  /** With false, a fetcher's successful post reloads nothing (a report that changes no shown data). */
  revalidate?: boolean;
}

export interface RevalidateArgs {
  reason: string;
  routes?: readonly string[];
  formMethod?: string;
  formAction?: string;
  formData?: FormData;
  actionResult?: unknown;
}

export type Revalidator = (args: RevalidateArgs) => Promise<void> | void;
