const SCRIPT_SCHEMES = new Set(['javascript:', 'vbscript:', 'data:']);

/** Whether an address would run script when followed (javascript:, vbscript:, data:). */
export function isScriptAddress(address: string, base = 'http://localhost/'): boolean {
  try {
    return SCRIPT_SCHEMES.has(new URL(address, base).protocol);
  } catch {
    // What cannot be parsed is checked on its own text, blanks and controls removed as browsers do.
    const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(address.replace(/[\u0000-\u0020]/g, ''));
    return scheme ? SCRIPT_SCHEMES.has(`${scheme[1]!.toLowerCase()}:`) : false;
  }
}

/** The address without its fragment. */
export const withoutHash = (url: URL) => url.href.slice(0, url.href.length - url.hash.length);

/** The key of an address in the prefetch cache: origin, path and query. */
export const prefetchKey = (url: URL) => url.origin + url.pathname + url.search;
