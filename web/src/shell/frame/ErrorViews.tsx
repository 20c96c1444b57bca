import { useRouter, useRouteError } from '../../shared/router/components';
import { causeChain } from '../../shared/api/errors';
import { RouteError } from '../../shared/router/values';

export const CONNECTION_TITLE = 'This page could not load';
export const CONNECTION_MESSAGE = 'A connection problem or an update interrupted this page. Reload to try again.';
export const UNAVAILABLE_TITLE = 'Quib is temporarily unavailable';
export const UNAVAILABLE_MESSAGE = 'Something went wrong. Try again or return home.';

const CONNECTION_PATTERNS = [
  /Unable to discover routes due to manifest version mismatch\./,
  /Failed to fetch dynamically imported module/i,
  /error loading dynamically imported module/i,
  /Importing a module script failed/i,
  /Unable to preload CSS/i,
  /Failed to load module script/i,
  /^No route matches route id/i,
];

/** A lost connection or a newer build explains it: a reload is the remedy. */
export function isConnectionOrDeploymentError(error: unknown): boolean {
  return causeChain(error).some((item) => {
    const message = item instanceof Error ? item.message : typeof item === 'string' ? item : '';
    return CONNECTION_PATTERNS.some((pattern) => pattern.test(message));
  });
}

export const errorStatus = (error: unknown) => (error instanceof RouteError ? error.status : undefined);

function Actions({ retry }: { retry: { label: string; run: () => void } }) {
  return (
    <div class="mt-6 flex flex-wrap gap-3">
      <button type="button" class="rounded-md bg-white/10 px-4 py-2" onClick={retry.run}>
        {retry.label}
      </button>
      <button type="button" class="rounded-md px-4 py-2" onClick={() => history.go(-1)}>
        Go back
      </button>
      <a class="rounded-md px-4 py-2 underline" href="/">
        Return home
      </a>
    </div>
  );
}

export function NotFoundPage() {
  return (
    <main class="mx-auto max-w-xl p-10" data-page="not-found">
      <h1 class="text-3xl font-semibold">Page not found</h1>
      <p class="mt-3 opacity-80">This address leads nowhere in Quib.</p>
      <a class="mt-6 inline-block underline" href="/">
        Return home
      </a>
    </main>
  );
}

export function RootErrorBoundary() {
  const error = useRouteError();
  const router = useRouter();
  if (errorStatus(error) === 404) return <NotFoundPage />;
  const connection = isConnectionOrDeploymentError(error);
  return (
    <div role="alert" class="mx-auto max-w-xl p-10" data-error={connection ? 'connection' : 'unavailable'}>
      <h1 class="text-2xl font-semibold">{connection ? CONNECTION_TITLE : UNAVAILABLE_TITLE}</h1>
      <p class="mt-3 opacity-80">{connection ? CONNECTION_MESSAGE : UNAVAILABLE_MESSAGE}</p>
      <Actions
        retry={
          connection
            ? { label: 'Reload page', run: () => location.reload() }
            : { label: 'Try again', run: () => void router.revalidate('revalidation') }
        }
      />
    </div>
  );
}
