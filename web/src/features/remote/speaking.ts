/** Where this page stands: which window it is, and what it has open. */
export interface DevicePage {
  floatingWindow: boolean;
  /** The room the main window handed to the floating window (null when none plays there). */
  floatingRoomId: string | null;
  machineRoomId: string;
}

/**
 * Whether this page may apply a controller's room change: any main window, also while a room plays in
 * the floating window; the floating window itself never changes rooms.
 */
export const appliesControllerRoom = (page: DevicePage): boolean => !page.floatingWindow;

/**
 * Whether this page reports what the device plays: a page with a room open, or the main window when
 * nothing plays anywhere. A main window whose room plays in the floating window leaves the reports to
 * that window, so the two never overwrite each other.
 */
export function speaksForDevice(page: DevicePage): boolean {
  if (!page.floatingWindow && page.floatingRoomId !== null)
    return page.machineRoomId !== '' && page.machineRoomId !== page.floatingRoomId;
  return page.machineRoomId !== '' || !page.floatingWindow;
}
