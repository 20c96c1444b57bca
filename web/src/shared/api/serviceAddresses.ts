/** The service's own origin: what the service's pages are shared and reported under. */
export const SERVICE_ORIGIN = (import.meta.env.VITE_QUIB_SERVICE_ORIGIN as string | undefined) || 'https://quib.app';

/** A configured address when it is an https one; anything else falls back to the service's page. */
export function httpsAddress(configured: string | undefined, fallback: string): string {
  if (!configured) return fallback;
  try {
    return new URL(configured).protocol === 'https:' ? configured : fallback;
  } catch {
    return fallback;
  }
}

const env = import.meta.env;

/** The service's public pages that the settings link to; they open in the browser. */
export const SERVICE_LINKS = {
  website: httpsAddress(env.VITE_QUIB_WEBSITE_URL, `${SERVICE_ORIGIN}/`),
  help: httpsAddress(env.VITE_QUIB_HELP_URL, `${SERVICE_ORIGIN}/help`),
  faq: httpsAddress(env.VITE_QUIB_FAQ_URL, `${SERVICE_ORIGIN}/faq`),
  issues: httpsAddress(env.VITE_QUIB_ISSUES_URL, `${SERVICE_ORIGIN}/feedback`),
  privacy: httpsAddress(env.VITE_QUIB_PRIVACY_URL, `${SERVICE_ORIGIN}/privacy-policy`),
  terms: httpsAddress(env.VITE_QUIB_TERMS_URL, `${SERVICE_ORIGIN}/terms-of-service`),
  changelog: httpsAddress(env.VITE_QUIB_CHANGELOG_URL, `${SERVICE_ORIGIN}/desktop/releases`),
} as const;

const isLoopback = (url: URL) => url.hostname === 'localhost' || url.hostname === '127.0.0.1';

/**
 * An address as others can open it: one on this machine's loopback server becomes the same path,
 * query and fragment on the service's origin; any other address is kept.
 */
export function publicAddress(url: URL): string {
  return isLoopback(url) ? SERVICE_ORIGIN + url.pathname + url.search + url.hash : url.href;
}
