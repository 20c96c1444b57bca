import { afterEach, describe, expect, it } from 'vitest';
import { SHOW_TOAST_EVENT } from '../../shared/api/toast';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { installDesktop, removeDesktop } from '../../test/desktop';
import { closeFloatingRoom, FLOATING_FAILED, handRoomToFloating } from './floating';

type Floating = (action: string, roomId?: string | null) => Promise<unknown>;

function withBridge(floating: Floating | null) {
  const calls: unknown[][] = [];
  const bridge = floating
    ? { floating: (...args: [string, string | null]) => (calls.push(args), floating(...args)) }
    : {};
  installDesktop(bridge);
  const toasts: unknown[] = [];
  const onToast = (event: Event) => toasts.push((event as CustomEvent<{ message: string; type: string }>).detail);
  window.addEventListener(SHOW_TOAST_EVENT, onToast);
  return { calls, toasts, stop: () => window.removeEventListener(SHOW_TOAST_EVENT, onToast) };
}

describe('handing a room to the floating window', () => {
  afterEach(() => {
    removeDesktop();
    useDesktopUiStore.getState().setFloatingRoom(null);
  });

  it('keeps the room as the floating one when the window opens, and lets go of it on close', async () => {
    const bridge = withBridge(() => Promise.resolve(null));
    expect(await handRoomToFloating({ id: 'r1', name: 'One' })).toBe(true);
    expect(useDesktopUiStore.getState().floatingRoom).toEqual({ id: 'r1', name: 'One' });
    closeFloatingRoom();
    expect(useDesktopUiStore.getState().floatingRoom).toBeNull();
    expect(bridge.calls).toEqual([
      ['open', 'r1'],
      ['close', null],
    ]);
    bridge.stop();
  });

  it.each([
    { name: 'a refused open', floating: () => Promise.reject(new Error('Room required')) },
    {
      name: 'a throwing bridge',
      floating: () => {
        throw new Error('gone');
      },
    },
    { name: 'no bridge', floating: null },
  ])('forgets the room and says so after $name', async ({ floating }) => {
    const bridge = withBridge(floating as Floating | null);
    expect(await handRoomToFloating({ id: 'r2', name: 'Two' })).toBe(false);
    expect(useDesktopUiStore.getState().floatingRoom).toBeNull();
    expect(bridge.toasts).toMatchObject([{ message: FLOATING_FAILED, type: 'error' }]);
    bridge.stop();
  });
});
