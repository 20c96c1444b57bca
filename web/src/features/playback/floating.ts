import { showToast } from '../../shared/api/toast';
import { useDesktopUiStore, type FloatingRoom } from '../../shared/ui/desktopUi';
import { pageBridge, type FloatingAction } from '../../shared/desktop/bridge';

export const FLOATING_FAILED = 'Could not open floating player';

/** One call of the bridge's `floating`; false when there is no bridge or the call failed. */
export async function floatingCall(action: FloatingAction, roomId?: string | null): Promise<boolean> {
  try {
    const bridge = pageBridge();
    if (!bridge?.floating) return false;
    await bridge.floating(action, roomId ?? null);
    return true;
  } catch {
    return false;
  }
}

/**
 * Hands a room to the floating window. It counts as handed over at once, so this window lets go of
 * it; a window that cannot be opened takes it back, with a toast.
 */
export async function handRoomToFloating(room: FloatingRoom): Promise<boolean> {
  const ui = useDesktopUiStore.getState();
  ui.setFloatingRoom({ id: room.id, name: room.name });
  if (await floatingCall('open', room.id)) return true;
  if (useDesktopUiStore.getState().floatingRoom?.id === room.id) useDesktopUiStore.getState().setFloatingRoom(null);
  showToast(FLOATING_FAILED, 'error');
  return false;
}

/** The floating window gives way to the main window's own room. */
export function closeFloatingRoom(): void {
  if (useDesktopUiStore.getState().floatingRoom === null) return;
  useDesktopUiStore.getState().setFloatingRoom(null);
  void floatingCall('close');
}
