/** The service's own origin: what the service's pages are shared and reported under. */
export const SERVICE_ORIGIN = (import.meta.env.VITE_QUIB_SERVICE_ORIGIN as string | undefined) || 'https://quib.app';

/** The service's help page, opened in the browser from the settings menu. */
export const HELP_URL = (import.meta.env.VITE_QUIB_HELP_URL as string | undefined) || `${SERVICE_ORIGIN}/help`;

const isLoopback = (url: URL) => url.hostname === 'localhost' || url.hostname === '127.0.0.1';

/**
 * An address as others can open it: one on this machine's loopback server becomes the same path,
 * query and fragment on the service's origin; any other address is kept.
 */
export function publicAddress(url: URL): string {
  return isLoopback(url) ? SERVICE_ORIGIN + url.pathname + url.search + url.hash : url.href;
}
