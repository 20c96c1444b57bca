import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RouterProvider } from '../../shared/router/components';
import { memoryHistory } from '../../shared/router/history';
import { createRouter } from '../../shared/router/router';
import { installDesktop, removeDesktop } from '../../test/desktop';
import { mountView } from '../../test/dom';
import DesktopShell from './DesktopShell';
import type { TitleBarBridge } from '../../shared/desktop/titleBarBridge';

const mountShell = () =>
  mountView(
    <RouterProvider router={createRouter({ routes: [], history: memoryHistory('http://localhost:3018/library') })}>
      <DesktopShell>page</DesktopShell>
    </RouterProvider>,
  );

type Calls = Record<keyof TitleBarBridge, ReturnType<typeof vi.fn>>;

function installBridge(overrides: Partial<Record<keyof TitleBarBridge, () => Promise<unknown>>> = {}): Calls {
  const bridge = {
    install: vi.fn(overrides.install ?? (() => Promise.resolve(null))),
    popup: vi.fn(overrides.popup ?? (() => Promise.resolve(null))),
    minimize: vi.fn(overrides.minimize ?? (() => Promise.resolve(null))),
    isMaximized: vi.fn(overrides.isMaximized ?? (() => Promise.resolve(false))),
    toggleMaximize: vi.fn(overrides.toggleMaximize ?? (() => Promise.resolve(null))),
    close: vi.fn(overrides.close ?? (() => Promise.resolve(null))),
  };
  installDesktop({ titleBar: bridge });
  return bridge;
}

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

function button(container: Element, label: string): HTMLButtonElement {
  const found = container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`);
  if (!found) throw new Error(`no button "${label}"`);
  return found;
}

function press(key: string, init: KeyboardEventInit = {}) {
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, ...init }));
  });
}

afterEach(() => {
  removeDesktop();
  document.body.innerHTML = '';
  vi.useRealTimers();
});

describe('the title bar', () => {
  it('installs once, in the same task as the first render, without waiting for a frame', () => {
    const bridge = installBridge();
    const raf = vi.spyOn(window, 'requestAnimationFrame');
    const view = mountShell();
    expect(bridge.install).toHaveBeenCalledTimes(1);
    expect(raf).not.toHaveBeenCalled();
    act(() => view.unmount());
    const again = mountShell();
    expect(bridge.install).toHaveBeenCalledTimes(2); // the bridge keeps one install per document
    again.unmount();
  });

  it('opens the application menu below the menu button, by click, F10 or Down', async () => {
    const bridge = installBridge();
    const view = mountShell();
    const menu = button(view.container, 'Quib menu');
    expect(menu.title).toBe('Quib menu (F10)');
    vi.spyOn(menu, 'getBoundingClientRect').mockReturnValue({ left: 12, bottom: 40 } as DOMRect);

    act(() => menu.click());
    press('F10');
    press('F10', { shiftKey: true });
    act(() => {
      menu.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
    });
    expect(bridge.popup.mock.calls).toEqual([[{ x: 12, y: 44 }], [{ x: 12, y: 44 }], [{ x: 12, y: 44 }]]);
    view.unmount();
  });

  it('drives the window through the window controls', async () => {
    const bridge = installBridge();
    const view = mountShell();
    await settle();
    expect(button(view.container, 'Minimize').title).toBe('Minimize and keep playing');
    expect(button(view.container, 'Quit Quib').title).toBe('Quit Quib (Alt+F4)');
    act(() => button(view.container, 'Minimize').click());
    act(() => button(view.container, 'Maximize').click());
    act(() => button(view.container, 'Quit Quib').click());
    expect(bridge.minimize).toHaveBeenCalledTimes(1);
    expect(bridge.toggleMaximize).toHaveBeenCalledTimes(1);
    expect(bridge.close).toHaveBeenCalledTimes(1);
    expect(view.container.querySelector('header')?.classList.contains('desktop-drag')).toBe(true);
    view.unmount();
  });

  it('shows the maximised state from the newest answer after resizing settles', async () => {
    vi.useFakeTimers();
    const answers: Array<(value: boolean) => void> = [];
    const bridge = installBridge({
      isMaximized: () => new Promise<unknown>((resolve) => answers.push(resolve)),
    });
    const view = mountShell();
    await act(async () => {});
    expect(bridge.isMaximized).toHaveBeenCalledTimes(1);
    act(() => {
      window.dispatchEvent(new Event('resize'));
      vi.advanceTimersByTime(50);
      window.dispatchEvent(new Event('resize'));
      vi.advanceTimersByTime(79);
    });
    expect(bridge.isMaximized).toHaveBeenCalledTimes(1);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(bridge.isMaximized).toHaveBeenCalledTimes(2);
    // The newer answer says maximised; the older one arrives late and is dropped.
    await act(async () => answers[1]!(true));
    await act(async () => answers[0]!(false));
    expect(button(view.container, 'Restore down')).toBeTruthy();
    view.unmount();
  });

  it('behaves as if there were no title bar when the install fails or there is no bridge', async () => {
    installBridge({ install: () => Promise.reject(new Error('Title bar requires the main window')) });
    const failed = mountShell();
    await settle();
    const titleBarParts = (root: Element) => root.querySelectorAll('.title-bar-menu, [aria-label="Window controls"]');
    expect(titleBarParts(failed.container)).toHaveLength(0);
    press('F10');
    failed.unmount();

    removeDesktop();
    const web = mountShell();
    expect(titleBarParts(web.container)).toHaveLength(0);
    expect(web.container.querySelector('[aria-label="Back"]')).not.toBeNull();
    expect(web.text()).toContain('page');
    web.unmount();
  });
});
