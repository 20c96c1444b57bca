// Storage can be disabled, full or gone (a private profile, a quota, a torn-down frame); every access
// goes through these helpers, where any exception reads as "absent" and a failed write is dropped.

type Area = 'localStorage' | 'sessionStorage';

function area(name: Area): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window[name];
  } catch {
    return null;
  }
}

function read(name: Area, key: string): string | null {
  try {
    return area(name)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(name: Area, key: string, value: string): boolean {
  try {
    const storage = area(name);
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function remove(name: Area, key: string): void {
  try {
    area(name)?.removeItem(key);
  } catch {
    // Nothing to undo.
  }
}

export const readLocal = (key: string) => read('localStorage', key);
export const writeLocal = (key: string, value: string) => write('localStorage', key, value);
export const removeLocal = (key: string) => remove('localStorage', key);
export const readSession = (key: string) => read('sessionStorage', key);
export const writeSession = (key: string, value: string) => write('sessionStorage', key, value);
export const removeSession = (key: string) => remove('sessionStorage', key);

/** Parsed JSON of a stored text; unreadable JSON is absent. */
export function parseJson(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export const readLocalJson = (key: string) => parseJson(readLocal(key));
export const readSessionJson = (key: string) => parseJson(readSession(key));

function cookieString(): string {
  try {
    return typeof document === 'undefined' ? '' : document.cookie;
  } catch {
    return '';
  }
}

/** The raw value of the cookie with exactly this name, or null. */
export function readCookie(name: string): string | null {
  for (const part of cookieString().split(';')) {
    const item = part.trim();
    const eq = item.indexOf('=');
    if (eq < 0) continue;
    if (item.slice(0, eq) === name) return item.slice(eq + 1);
  }
  return null;
}

export interface CookieOptions {
  maxAge?: number;
  expires?: Date;
  secure?: boolean;
}

/** Writes a cookie for the whole origin with SameSite Lax; the value must already be encoded. */
export function writeCookie(name: string, value: string, options: CookieOptions = {}): void {
  let cookie = `${name}=${value}; path=/; SameSite=Lax`;
  if (options.maxAge !== undefined) cookie += `; Max-Age=${options.maxAge}`;
  if (options.expires) cookie += `; expires=${options.expires.toUTCString()}`;
  if (options.secure) cookie += '; Secure';
  try {
    if (typeof document !== 'undefined') document.cookie = cookie;
  } catch {
    // A page without cookie access keeps going without them.
  }
}

export function isSecureOrigin(): boolean {
  try {
    return typeof location !== 'undefined' && location.protocol === 'https:';
  } catch {
    return false;
  }
}
