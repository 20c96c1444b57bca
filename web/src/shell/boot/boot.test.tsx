import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { render } from 'preact';
import { afterEach, beforeAll, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { createToastStore, listenForToasts } from '../../shared/api/toast';
import { preloadRootView, rootModule } from '../frame/RootView';
import { routes } from '../routes/table';
import type { RouteDefinition } from '../../shared/router/types';
import { useAutoRejoinStore } from '../../shared/storage/stores';
import { roomAnswers, jsonAnswer, serveFetch } from '../../test/service';
import { boot } from './boot';
import {
  defaultRootData,
  publishRootData,
  replaceRootData,
  rootDataStore,
  type DesktopRootData,
} from '../../shared/api/rootData';
import { desktopStartStep, SAFE_START_TOAST, UNFINISHED_START_TOAST } from './start';
import { createThemeStore } from '../../shared/ui/theme';

const html = document.documentElement;
const MAIN_UA = navigator.userAgent;

function setUserAgent(ua: string) {
  Object.defineProperty(navigator, 'userAgent', { value: ua, configurable: true });
}

function toasts() {
  const store = createToastStore();
  const stop = listenForToasts(store);
  return {
    get seen() {
      return store.getState().toasts.map((toast) => toast.message);
    },
    stop,
  };
}

const preferences = (theme: string, version = 1) =>
  btoa(JSON.stringify({ theme, version })).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

function clearCookies() {
  for (const part of document.cookie.split(';')) {
    const name = part.split('=')[0]?.trim();
    if (name) document.cookie = `${name}=; path=/; Max-Age=0`;
  }
}

beforeEach(() => {
  localStorage.clear();
  clearCookies();
  html.className = '';
  delete html.dataset.quibStarted;
  html.dataset.shell = 'desktop';
  history.replaceState(null, '', '/');
  setUserAgent(MAIN_UA);
});

afterEach(() => {
  vi.useRealTimers();
  setUserAgent(MAIN_UA);
});

describe('inline boot scripts', () => {
  const page = readFileSync(resolve(__dirname, '../../../index.html'), 'utf8');
  const scripts = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]!);

  function runScripts(prefersDark = false) {
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: prefersDark && query === '(prefers-color-scheme: dark)',
    }));
    for (const script of scripts.slice(0, 2)) new Function(script)();
  }

  it('are three classic scripts before any module', () => {
    expect(scripts).toHaveLength(3);
    expect(page.indexOf('<script>')).toBeLessThan(page.indexOf('<script type="module"'));
  });

  it.each([
    ['a "light" cookie', `preferences=${preferences('light')}`, false, ['theme-light']],
    ['a "dark" cookie', `preferences=${preferences('dark')}`, false, ['dark']],
    [
      'a quoted, encoded cookie',
      `preferences=${encodeURIComponent(`"${preferences('light')}"`)}`,
      false,
      ['theme-light'],
    ],
    ['a version 2 cookie', `preferences=${preferences('light', 2)}`, true, ['theme-light']],
    ['a broken cookie and a dark system', 'preferences=%%%', true, ['dark']],
    ['an "auto" cookie and a light system', `preferences=${preferences('auto')}`, false, []],
    ['a cookie whose name only ends in preferences', `xpreferences=${preferences('light')}`, false, []],
  ])('apply %s', (_label, cookie, prefersDark, classes) => {
    document.cookie = `${cookie}; path=/`;
    runScripts(prefersDark);
    expect([...html.classList]).toEqual(classes);
  });

  it.each([
    ['no cookie on a dark system', '', true, { themeId: 'auto', resolvedTheme: 'dark' }],
    [
      'a version 2 "dark" cookie on a light system',
      `preferences=${preferences('dark', 2)}; path=/`,
      false,
      { themeId: 'dark', resolvedTheme: 'dark' },
    ],
    [
      'a "dark" cookie on a dark system',
      `preferences=${preferences('dark')}; path=/`,
      true,
      { themeId: 'dark', resolvedTheme: 'dark' },
    ],
  ])('leave the theme store with what was chosen: %s', (_label, cookie, prefersDark, expected) => {
    if (cookie) document.cookie = cookie;
    runScripts(prefersDark);
    expect(createThemeStore().getState()).toMatchObject(expected);
  });

  it.each([
    ['Mozilla/5.0 QuibFloating/0.1', true],
    ['Mozilla/5.0 QuibTray/0.1', true],
    ['Mozilla/5.0 Quib/0.1', false],
  ])('mark %s as compact: %s', (ua, compact) => {
    setUserAgent(ua);
    runScripts();
    expect(html.classList.contains('boot-compact')).toBe(compact);
  });

  it('reveal artwork once it loads, except the 120 × 90 missing-thumbnail placeholder', () => {
    new Function(scripts[2]!)();
    document.body.innerHTML = `<picture><source srcset="https://i.example/a.jpg"><img data-artwork class="opacity-0" id="a"></picture><img data-artwork class="opacity-0" id="b">`;
    const size = (id: string, w: number, h: number, src: string) => {
      const img = document.getElementById(id)!;
      Object.defineProperties(img, {
        naturalWidth: { value: w },
        naturalHeight: { value: h },
        currentSrc: { value: src },
      });
      img.dispatchEvent(new Event('load'));
      return img;
    };
    expect(size('a', 120, 90, 'https://i.example/a.jpg').classList.contains('opacity-0')).toBe(true);
    expect(size('b', 640, 360, 'https://i.example/b.jpg').classList.contains('opacity-0')).toBe(false);
  });
});

describe('desktop start step', () => {
  const start = (address: string, setup: { reminder?: string; marker?: boolean; rejoin?: boolean } = {}) => {
    history.replaceState({ kept: 1 }, '', address);
    if (setup.reminder) localStorage.setItem('quib:room-reminder', setup.reminder);
    if (setup.marker) localStorage.setItem('quib-desktop-starting', '1');
    if (setup.rejoin !== undefined) useAutoRejoinStore.getState().setEnabled(setup.rejoin);
    const shown = toasts();
    const result = desktopStartStep(window);
    const said = shown.seen;
    shown.stop();
    return { result, toasts: said, address: location.pathname + location.search + location.hash };
  };

  it.each([
    ['rejoins the remembered room from "/library"', '/library', { reminder: 'r1', rejoin: true }, '/r1', []],
    ['encodes the room id', '/library', { reminder: 'a b', rejoin: true }, '/a%20b', []],
    [
      'stays with "safe", says why and drops it',
      '/library?safe',
      { reminder: 'r1', rejoin: true },
      '/library',
      [SAFE_START_TOAST],
    ],
    [
      'stays after an unfinished start',
      '/library',
      { reminder: 'r1', rejoin: true, marker: true },
      '/library',
      [UNFINISHED_START_TOAST],
    ],
    ['drops "safe" without a room', '/library?safe=1#x', { rejoin: true }, '/library#x', []],
    ['keeps a query without "safe" as written', '/library?foo', { reminder: 'r1', rejoin: true }, '/library?foo', []],
    [
      'keeps the rest of the query as written',
      '/library?a=%7E&safe&b',
      { reminder: 'r1', rejoin: true },
      '/library?a=%7E&b',
      [],
    ],
    [
      'never rejoins with another query',
      '/library?tab=recent',
      { reminder: 'r1', rejoin: true },
      '/library?tab=recent',
      [],
    ],
    ['never rejoins from another path', '/rooms/explore', { reminder: 'r1', rejoin: true }, '/rooms/explore', []],
    ['does not rejoin with auto-rejoin off', '/library', { reminder: 'r1', rejoin: false }, '/library', []],
  ])('%s', (_label, address, setup, landed, said) => {
    const run = start(address, setup);
    expect(run.address).toBe(landed);
    expect(run.toasts).toEqual(said);
    expect(history.state).toEqual({ kept: 1 });
  });

  it('turns auto-rejoin on at the first start and stores it', () => {
    useAutoRejoinStore.setState({ enabled: false });
    localStorage.clear();
    const run = start('/library', { reminder: 'r1' });
    expect(localStorage.getItem('quib-auto-rejoin')).toBe('{"state":{"enabled":true},"version":0}');
    expect(run.address).toBe('/r1');
  });

  it('removes the start marker after five seconds', () => {
    vi.useFakeTimers();
    start('/library', { rejoin: true });
    expect(localStorage.getItem('quib-desktop-starting')).toBe('1');
    vi.advanceTimersByTime(4_999);
    expect(localStorage.getItem('quib-desktop-starting')).toBe('1');
    vi.advanceTimersByTime(1);
    expect(localStorage.getItem('quib-desktop-starting')).toBeNull();
  });

  it('does nothing in the floating window', () => {
    setUserAgent('Mozilla/5.0 QuibFloating/0.1');
    const run = start('/library?safe', { reminder: 'r1', rejoin: true });
    expect(run.result).toBeNull();
    expect(run.address).toBe('/library?safe');
    expect(localStorage.getItem('quib-desktop-starting')).toBeNull();
  });

  it('keeps going when storage throws', () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(() => start('/library')).not.toThrow();
  });
});

describe('entry', () => {
  // As the entry module does before it boots: the frames are loaded while the start route loads.
  beforeAll(() => preloadRootView());
  let root: HTMLElement;
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
    root = document.getElementById('root')!;
    rootDataStore.setState({ data: null });
  });
  afterEach(() => render(null, root));

  it('lands a start at "/library" in the remembered room', async () => {
    useAutoRejoinStore.getState().setEnabled(true);
    localStorage.setItem('quib:room-reminder', 'r1');
    history.replaceState(null, '', '/library');
    serveFetch(roomAnswers('r1'));
    const router = await boot({ routes, rootModule });
    await vi.waitFor(() => expect(root.querySelector('[data-page="room"]')?.getAttribute('data-room-id')).toBe('r1'));
    expect(location.pathname).toBe('/r1');
    expect(router?.getSnapshot().path).toBe('/:id/*');
  });

  it("keeps the room players out of the main window's first frame and mounts them once it has painted", async () => {
    const frames: FrameRequestCallback[] = [];
    const held = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    onTestFinished(() => held.mockRestore());
    useAutoRejoinStore.getState().setEnabled(true);
    localStorage.setItem('quib:room-reminder', 'r1');
    history.replaceState(null, '', '/library');
    serveFetch(roomAnswers('r1'));
    await boot({ routes, rootModule });
    await vi.waitFor(() => expect(root.querySelector('[data-page="room"]')).not.toBeNull());
    const host = () => root.querySelector('#persistent-player-host');
    expect(host()?.hasAttribute('hidden')).toBe(true);
    for (let frame = 0; frame < 2; frame++) for (const callback of frames.splice(0)) callback(performance.now());
    await vi.waitFor(() => expect(host()?.getAttribute('data-minimized')).toBe('false'));
  });

  it('renders although both root calls answer 500, with the default root data', async () => {
    history.replaceState(null, '', '/library?tab=recent');
    const service = serveFetch({ '/api/v1/sessions': jsonAnswer({}, 500), '/api/v2/remotes': jsonAnswer({}, 500) });
    await boot({ routes, rootModule });
    await vi.waitFor(() => expect(root.querySelector('[data-page="Library"]')).not.toBeNull());
    await vi.waitFor(() =>
      expect(service.paths()).toEqual(expect.arrayContaining(['/api/v1/sessions', '/api/v2/remotes'])),
    );
    expect(service.paths().filter((p) => p === '/api/v1/sessions')).toHaveLength(1);
    expect(rootDataStore.getState().data).toMatchObject({
      desktop: true,
      sessionProfile: null,
      remoteStatus: { enabled: false, id: '' },
    });
  });

  it('publishes the root data it fetched', async () => {
    serveFetch({
      '/api/v1/sessions': jsonAnswer({ name: 'Ada' }),
      '/api/v2/remotes': jsonAnswer({ enabled: true, online: true, id: 'm1' }),
      '/_nuvas': jsonAnswer({}),
    });
    await boot({ routes, rootModule });
    await vi.waitFor(() => expect(rootDataStore.getState().data?.sessionProfile).toEqual({ name: 'Ada' }));
    expect(rootDataStore.getState().data?.remoteStatus).toMatchObject({ enabled: true, id: 'm1' });
  });

  it('keeps root data that arrived while its first fetch was on the way', async () => {
    const defaults = defaultRootData();
    publishRootData(defaults);
    let answer: (data: DesktopRootData) => void = () => {};
    const replaced = replaceRootData(defaults, () => new Promise((resolve) => (answer = resolve)));
    const newer = { ...defaults, sessionProfile: { name: 'Grace' } };
    publishRootData(newer);
    answer({ ...defaults, sessionProfile: { name: 'Ada' } });
    await replaced;
    expect(rootDataStore.getState().data).toBe(newer);
  });

  it('shows the start failure screen when the start module cannot load, with a reload link that loads', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    history.replaceState(null, '', '/?from=start#top');
    serveFetch({});
    const broken: RouteDefinition = {
      id: '/',
      path: '/',
      dataEndpoint: '/_nuvas',
      module: () => Promise.reject(new TypeError('Failed to fetch dynamically imported module')),
    };
    expect(await boot({ routes: [broken], rootModule })).toBeNull();
    expect(root.textContent).toContain("Quib couldn't finish loading");
    expect([...root.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href')])).toEqual([
      // A link to the same address with its fragment would only scroll.
      ['Reload page', '/?from=start'],
      ['Return home', '/'],
    ]);
    expect(error).toHaveBeenCalledWith('Unable to start Quib', expect.any(TypeError));
  });

  it('starts once per document', async () => {
    serveFetch({ '/_nuvas': jsonAnswer({}) });
    html.dataset.quibStarted = 'true';
    expect(await boot({ routes, rootModule })).toBeNull();
    expect(root.innerHTML).toBe('');
  });
});

describe('theme store', () => {
  it.each([
    ['a version 1 cookie', `preferences=${preferences('light')}`, 'light'],
    ['a version 2 cookie', `preferences=${preferences('light', 2)}`, 'auto'],
  ])('starts from %s', (_label, cookie, theme) => {
    document.cookie = `${cookie}; path=/`;
    expect(createThemeStore().getState().themeId).toBe(theme);
  });

  it('cycles light → dark → auto and stores each choice', () => {
    const store = createThemeStore();
    store.getState().setTheme('light');
    expect(html.classList.contains('theme-light')).toBe(true);
    store.getState().toggleDarkMode();
    expect(store.getState()).toMatchObject({ themeId: 'dark', isDarkMode: true });
    expect([...html.classList]).toEqual(['dark']);
    store.getState().toggleDarkMode();
    expect(store.getState().themeId).toBe('auto');
    expect(JSON.parse(localStorage.getItem('preferences')!)).toEqual({ theme: 'auto', version: 1 });
    expect(document.cookie).toContain(`preferences=${preferences('auto')}`);
  });
});
