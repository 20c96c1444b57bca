// The page bridge: the desktop interface of the pages in the main and floating windows. It runs at
// document start in every document of those windows and does nothing outside the top-level
// document of the local origin.
import { BRIDGE_PROPERTY, type DesktopCast, type DesktopTitleBar, type PageBridge } from '../bridge';
import { framework, LOCAL_ORIGIN, quietly, type Framework } from './framework';
import { pageChannelClass } from './pageChannel';

const VERSION = '@QUIB_VERSION@';
const RELEASE_NOTES =
  '### Features\n' +
  '- Linux desktop client with the main player window and the floating mini-player\n' +
  '- Media keys, tray panel and start at login\n' +
  '\n' +
  '### Fixes\n' +
  '- Links to other sites open in the system browser\n';
const IDLE_MS = 15000;
const ACTIVITY_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'wheel', 'quib-command', 'focus', 'blur', 'resize'];
const NOT_DRAGGABLE = ['a', 'button', 'form', 'input', 'label', 'nav'];

function now(): number {
  return window.performance && typeof window.performance.now === 'function' ? window.performance.now() : Date.now();
}

type Background = (command: string, args: object) => void;

/** Links to other origins open in the system browser, whether clicked or opened by the page. */
function openExternalLinksInBrowser(background: Background): void {
  function externalAddress(value: unknown): string | null {
    let url: URL;
    try {
      url = new URL(String(value), window.location.href);
    } catch {
      return null;
    }
    if (url.origin === window.location.origin) return null;
    if (url.protocol !== 'http:' && url.protocol !== 'https:' && url.protocol !== 'mailto:') return null;
    return url.href;
  }
  const openExternal = (address: string) => background('open_external', { url: address });
  window.addEventListener(
    'click',
    (event) => {
      if (event.button !== 0) return;
      const target = event.target as Element | null;
      if (!target || typeof target.closest !== 'function') return;
      const anchor = target.closest<HTMLAnchorElement>('a[href]');
      if (!anchor || anchor.hasAttribute('download') || typeof anchor.href !== 'string') return;
      const address = externalAddress(anchor.href);
      if (!address) return;
      event.preventDefault();
      openExternal(address);
    },
    true,
  );
  const pageOpen = window.open;
  window.open = function (url?: string | URL, target?: string, features?: string) {
    const address = url === undefined ? null : externalAddress(url);
    if (address) {
      openExternal(address);
      return null;
    }
    return pageOpen.call(window, url, target, features);
  };
}

/** Tells the native side when the user has done nothing for a while, and when they are back. */
function reportIdle(background: Background): void {
  let deadline = now() + IDLE_MS;
  let idle = false;
  const onTimer = () => {
    const left = deadline - now();
    if (left > 0) {
      setTimeout(onTimer, Math.ceil(left));
      return;
    }
    idle = true;
    background('window_idle', { idle: true });
  };
  const activity = () => {
    deadline = now() + IDLE_MS;
    if (idle) {
      idle = false;
      background('window_idle', { idle: false });
      setTimeout(onTimer, IDLE_MS);
    }
  };
  setTimeout(onTimer, IDLE_MS);
  ACTIVITY_EVENTS.forEach((name) => {
    window.addEventListener(name, activity, { capture: true, passive: true });
  });
  document.addEventListener('visibilitychange', activity, { capture: true, passive: true });
}

/** A press on a drag region moves the window; a double press toggles the main window's size. */
function dragByRegions(background: Background, isMain: boolean): void {
  function inDragRegion(element: EventTarget | null): boolean {
    let drag = false;
    for (let node = element as Element | null; node && node.nodeType === 1; node = node.parentElement) {
      if (NOT_DRAGGABLE.indexOf(String(node.localName).toLowerCase()) !== -1) return false;
      if (node.getAttribute('role') === 'menu') return false;
      if (node.classList && node.classList.contains('desktop-drag')) drag = true;
    }
    return drag;
  }
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !inDragRegion(event.target)) return;
    if (event.detail === 1) background('window_action', { action: 'drag' });
    else if (event.detail === 2 && isMain) background('window_action', { action: 'toggle-maximize' });
  });
}

/** Reports the page's dark or light look, at once and on every change. */
function reportTheme(background: Background): void {
  function watchTheme() {
    const root = document.documentElement;
    if (!root) return;
    let last: boolean | null = null;
    const report = () => {
      const dark = root.classList.contains('dark');
      if (dark === last) return;
      last = dark;
      background('window_theme', { dark });
    };
    report();
    new MutationObserver(report).observe(root, { attributes: true, attributeFilter: ['class'] });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watchTheme, { once: true });
  else watchTheme();
}

function install(fw: Framework): void {
  const isMain = String(navigator.userAgent).indexOf('QuibFloating') === -1;
  const invoke = (command: string, args: object) => fw.invoke(command, args);
  const background = (command: string, args: object) => quietly(fw, command, args);
  const PageChannel = pageChannelClass(fw);

  // Update state.
  let latestUpdate: unknown = null;

  // Cinema mode.
  let cinemaOn = false;
  function cinema(on: boolean): Promise<void> {
    if (on === true && !cinemaOn) {
      return invoke('window_action', { action: 'enter-cinema' }).then((entered) => {
        cinemaOn = entered === true;
      });
    }
    if (on === false && cinemaOn) {
      return invoke('window_action', { action: 'exit-cinema' }).then(() => {
        cinemaOn = false;
      });
    }
    return Promise.resolve();
  }

  const windowAction = (action: string) => () => invoke('window_action', { action });

  let titleBarInstall: Promise<unknown> | null = null;
  const titleBar: DesktopTitleBar = Object.freeze({
    install() {
      if (!titleBarInstall) titleBarInstall = invoke('install_title_bar', {});
      return titleBarInstall;
    },
    popup(position: { x: number; y: number }) {
      return titleBar.install().then(() => invoke('popup_app_menu', position));
    },
    minimize: windowAction('minimize'),
    isMaximized: windowAction('is-maximized'),
    toggleMaximize: windowAction('toggle-maximize'),
    close: windowAction('close'),
  });

  const cast: DesktopCast = Object.freeze({
    startDiscovery: (listener: (devices: unknown) => void) =>
      invoke('cast_devices', { onDevices: new PageChannel(listener) }),
    stopDiscovery: () => invoke('cast_stop_discovery', {}),
    connect: (deviceId: string, listener: (event: unknown) => void) =>
      invoke('cast_connect', { deviceId, onEvent: new PageChannel(listener) }),
    send: (message: string) => invoke('cast_send', { message }),
    disconnect: () => invoke('cast_disconnect', {}),
  });

  const desktop: PageBridge = {
    version: VERSION,
    releaseNotes: RELEASE_NOTES,
    platform: navigator.platform,
    ...(isMain ? { titleBar } : {}),
    updateState: () => latestUpdate,
    checkUpdate: () => invoke('desktop_update', { action: 'check' }),
    installUpdate: () => invoke('desktop_update', { action: 'install' }),
    menu: (items, at) => invoke('popup_menu', { items, at: at === undefined || at === null ? null : at }),
    settings: () => invoke('settings', {}),
    updateSettings: (patch) => invoke('update_settings', { patch }),
    openAccessibilitySettings: () => invoke('accessibility', {}),
    nowPlaying: (state) => {
      background('now_playing', { state });
    },
    floating: (action, roomId) =>
      invoke('floating', { action, roomId: roomId === undefined || roomId === null ? null : roomId }),
    cinema,
    cast,
  };

  Object.defineProperty(window, BRIDGE_PROPERTY, {
    value: Object.freeze(desktop),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // The update subscription.
  if (isMain) {
    const updates = new PageChannel((state) => {
      const frozen = Object.freeze(state);
      latestUpdate = frozen;
      window.dispatchEvent(new CustomEvent('quib-update', { detail: frozen }));
    });
    background('desktop_update', { action: 'connect', onState: updates });
  }

  openExternalLinksInBrowser(background);
  if (isMain) reportIdle(background);
  dragByRegions(background, isMain);
  reportTheme(background);
}

if (window.top === window && window.location.origin === LOCAL_ORIGIN) {
  const fw = framework();
  if (fw) install(fw);
}
