import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { parseJson, readCookie } from '../storage/guarded';
import { bootPreferencesTheme, decodePreferences, writePreferences, type ThemeId } from '../storage/cookies';

export type { ThemeId };

export interface Theme {
  id: ThemeId;
  name: string;
  /** The html class of the theme; "auto" has none. */
  className: string | null;
}

export const THEMES: Record<ThemeId, Theme> = {
  light: { id: 'light', name: 'Light', className: 'theme-light' },
  dark: { id: 'dark', name: 'Dark', className: 'dark' },
  auto: { id: 'auto', name: 'Auto', className: null },
};

export interface ThemeState {
  themeId: ThemeId;
  resolvedTheme: 'light' | 'dark';
  isDarkMode: boolean;
  currentTheme: Theme;
  isWarping: boolean;
  syncTheme(): void;
  setTheme(theme: ThemeId): void;
  toggleDarkMode(): void;
  setIsWarping(warping: boolean): void;
}

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  try {
    return typeof matchMedia === 'function' && matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

const resolve = (theme: ThemeId): 'light' | 'dark' =>
  theme === 'auto' ? (systemPrefersDark() ? 'dark' : 'light') : theme;

const cookieTheme = () => decodePreferences(readCookie('preferences'));

function initialTheme(doc: Document): ThemeId {
  const fromCookie = cookieTheme();
  if (fromCookie) return fromCookie;
  if (doc.documentElement.dataset.shell !== 'desktop') {
    const ssr = parseJson(doc.getElementById('ssr-data')?.textContent ?? null) as { theme?: unknown } | undefined;
    if (ssr?.theme === 'light' || ssr?.theme === 'dark' || ssr?.theme === 'auto') return ssr.theme;
  }
  const classes = doc.documentElement.classList;
  // The boot script also sets "dark" for a dark system when nothing was chosen: that is "auto".
  if (classes.contains('dark')) return bootPreferencesTheme(readCookie('preferences')) === 'dark' ? 'dark' : 'auto';
  if (classes.contains('theme-light')) return 'light';
  return 'auto';
}

/** Sets the html classes; the page bridge mirrors "dark" to the window frame. */
function applyTheme(doc: Document, theme: ThemeId): 'light' | 'dark' {
  const resolved = resolve(theme);
  doc.documentElement.classList.toggle('theme-light', theme === 'light');
  doc.documentElement.classList.toggle('dark', resolved === 'dark');
  return resolved;
}

const NEXT: Record<ThemeId, ThemeId> = { light: 'dark', dark: 'auto', auto: 'light' };

export function createThemeStore(doc: Document = document) {
  const fields = (themeId: ThemeId, resolvedTheme: 'light' | 'dark') => ({
    themeId,
    resolvedTheme,
    isDarkMode: resolvedTheme === 'dark',
    currentTheme: THEMES[themeId],
  });
  const start = initialTheme(doc);
  const store = createStore<ThemeState>()((set, get) => ({
    ...fields(start, resolve(start)),
    isWarping: false,
    setTheme(theme) {
      const resolved = applyTheme(doc, theme);
      writePreferences(theme);
      set(fields(theme, resolved));
    },
    toggleDarkMode() {
      get().setTheme(NEXT[get().themeId]);
    },
    syncTheme() {
      const theme = cookieTheme() ?? get().themeId;
      const resolved = resolve(theme);
      if (theme === get().themeId && resolved === get().resolvedTheme) return;
      applyTheme(doc, theme);
      set(fields(theme, resolved));
    },
    setIsWarping: (isWarping) => set({ isWarping }),
  }));
  return store;
}

export type ThemeStore = ReturnType<typeof createThemeStore>;

/** Keeps the theme in step with the system, other pages of the origin and this window's focus. */
export function watchTheme(store: ThemeStore, win: Window = window): () => void {
  const doc = win.document;
  const sync = () => store.getState().syncTheme();
  const onVisible = () => {
    if (doc.visibilityState === 'visible') sync();
  };
  const onScheme = () => {
    if (store.getState().themeId !== 'auto') return;
    const resolved = applyTheme(doc, 'auto');
    store.setState({ resolvedTheme: resolved, isDarkMode: resolved === 'dark' });
  };
  const onStorage = (event: StorageEvent) => {
    if (event.key !== 'preferences') return;
    const theme = (parseJson(event.newValue) as { theme?: unknown } | undefined)?.theme;
    if (theme !== 'light' && theme !== 'dark' && theme !== 'auto') return;
    const resolved = applyTheme(doc, theme);
    store.setState({
      themeId: theme,
      resolvedTheme: resolved,
      isDarkMode: resolved === 'dark',
      currentTheme: THEMES[theme],
    });
  };
  let media: MediaQueryList | null = null;
  try {
    media = typeof win.matchMedia === 'function' ? win.matchMedia(DARK_QUERY) : null;
  } catch {
    media = null;
  }
  win.addEventListener('focus', sync);
  doc.addEventListener('visibilitychange', onVisible);
  win.addEventListener('storage', onStorage);
  media?.addEventListener?.('change', onScheme);
  return () => {
    win.removeEventListener('focus', sync);
    doc.removeEventListener('visibilitychange', onVisible);
    win.removeEventListener('storage', onStorage);
    media?.removeEventListener?.('change', onScheme);
  };
}

let pageStore: ThemeStore | null = null;
/** The page's one theme store. */
export function themeStore(): ThemeStore {
  pageStore ??= createThemeStore();
  return pageStore;
}

export function useTheme<T>(select: (state: ThemeState) => T): T {
  return useStore(themeStore(), select);
}
