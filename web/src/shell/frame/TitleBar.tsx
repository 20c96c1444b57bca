import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import {
  MAXIMIZED_QUERY_DELAY_MS,
  menuPosition,
  titleBarBridge,
  type TitleBarBridge,
} from '../../shared/desktop/titleBarBridge';

const ignore = () => undefined;

/**
 * Installs the native title bar once, as soon as the frame is on the page: the main window stays
 * hidden until then, and a hidden page may get no animation frame, so nothing here waits for one.
 * Answers the bridge while the install has not failed.
 */
function useInstalledTitleBar(): TitleBarBridge | null {
  const [bridge, setBridge] = useState(() => titleBarBridge());
  useLayoutEffect(() => {
    if (!bridge) return;
    bridge.install().catch(() => setBridge(null));
  }, []);
  return bridge;
}

/** Whether the window is maximised: asked at start and once resizing has settled. */
function useMaximized(bridge: TitleBarBridge | null): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!bridge) return;
    let asked = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let live = true;
    const ask = () => {
      const mine = ++asked;
      bridge.isMaximized().then((answer) => {
        if (live && mine === asked) setMaximized(answer === true);
      }, ignore);
    };
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(ask, MAXIMIZED_QUERY_DELAY_MS);
    };
    ask();
    window.addEventListener('resize', onResize);
    return () => {
      live = false;
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, [bridge]);
  return maximized;
}

function Icon({ d }: { d: string }) {
  return (
    <svg
      viewBox="0 0 16 16"
      width="16"
      height="16"
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      stroke-width="1.4"
    >
      <path d={d} />
    </svg>
  );
}

const buttonClass =
  'flex h-full w-11 items-center justify-center text-[var(--theme-text-muted,currentColor)] hover:bg-white/10';

/**
 * The header's title-bar part: the menu button on the left, the window controls on the right, and
 * the header's own content between them.
 */
export function TitleBar({ children }: { children?: ComponentChildren }) {
  const bridge = useInstalledTitleBar();
  const maximized = useMaximized(bridge);
  const menuButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!bridge) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'F10' || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      if (menuButton.current) bridge.popup(menuPosition(menuButton.current)).catch(ignore);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [bridge]);

  const content = <div class="flex min-w-0 flex-1 items-center gap-2 px-2">{children}</div>;
  if (!bridge) return content;
  const openMenu = () => {
    if (menuButton.current) bridge.popup(menuPosition(menuButton.current)).catch(ignore);
  };
  return (
    <>
      <button
        ref={menuButton}
        type="button"
        class="title-bar-menu flex h-full items-center gap-2 px-3 font-semibold hover:bg-white/10"
        aria-label="Quib menu"
        title="Quib menu (F10)"
        aria-haspopup="menu"
        onClick={openMenu}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown') {
            event.preventDefault();
            openMenu();
          }
        }}
      >
        <Icon d="M2.5 4h11M2.5 8h11M2.5 12h11" />
        <span>Quib</span>
      </button>
      {content}
      <div class="title-bar-controls flex h-full" role="group" aria-label="Window controls">
        <button
          type="button"
          class={buttonClass}
          aria-label="Minimize"
          title="Minimize and keep playing"
          onClick={() => bridge.minimize().catch(ignore)}
        >
          <Icon d="M3.5 8.5h9" />
        </button>
        <button
          type="button"
          class={buttonClass}
          aria-label={maximized ? 'Restore down' : 'Maximize'}
          title={maximized ? 'Restore down' : 'Maximize'}
          onClick={() => bridge.toggleMaximize().catch(ignore)}
        >
          <Icon d={maximized ? 'M5.5 3.5h7v7M3.5 5.5h7v7h-7z' : 'M3.5 3.5h9v9h-9z'} />
        </button>
        <button
          type="button"
          class={`${buttonClass} hover:bg-red-600 hover:text-white`}
          aria-label="Quit Quib"
          title="Quit Quib (Alt+F4)"
          onClick={() => bridge.close().catch(ignore)}
        >
          <Icon d="M4 4l8 8M12 4l-8 8" />
        </button>
      </div>
    </>
  );
}
