import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { byText, mountView } from '../../test/dom';
import { DeviceSelector } from './DeviceSelector';
import {
  deviceList,
  installRecordingBridge,
  removeRecordingBridge,
  type RecordingCastBridge,
} from '../../test/recordingCastBridge';
import { useCastStore } from './store';

let bridge: RecordingCastBridge;
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

beforeEach(() => {
  bridge = installRecordingBridge();
});
afterEach(removeRecordingBridge);

async function openDialog(onClose = vi.fn()) {
  const subscriptions = bridge.discoveries.length;
  const view = mountView(<DeviceSelector onClose={onClose} />);
  // The manager is loaded on first use: wait for its subscription.
  await vi.waitFor(async () => {
    await settle();
    expect(bridge.discoveries.length).toBe(subscriptions + 1);
  });
  return { view, onClose };
}

describe('device dialog', () => {
  it('looks for devices while open and stops when closed', async () => {
    const { view } = await openDialog();
    expect(view.text()).toContain('No Chromecast devices found');
    expect(view.text()).toContain('Quib keeps looking while this window is open.');
    act(() => bridge.lastDevices(deviceList('Kitchen', 'Office')));
    expect([...view.container.querySelectorAll('[data-cast-device]')].map((row) => row.textContent)).toEqual([
      'Kitchenchromecast',
      'Officechromecast',
    ]);
    act(() => bridge.lastDevices(deviceList('Office')));
    expect(view.text()).not.toContain('Kitchen');
    view.unmount();
    expect(bridge.calls).toEqual(['startDiscovery', 'stopDiscovery']);
  });

  it('starts a new subscription when reopened; the old one changes nothing', async () => {
    (await openDialog()).view.unmount();
    const { view } = await openDialog();
    act(() => bridge.devicesOf(0, deviceList('Stale')));
    expect(view.text()).not.toContain('Stale');
    act(() => bridge.devicesOf(1, deviceList('Kitchen')));
    expect(view.text()).toContain('Kitchen');
    view.unmount();
  });

  it('connects to a chosen device and stops looking; a disconnect closes the dialog', async () => {
    const { view, onClose } = await openDialog();
    act(() => bridge.lastDevices(deviceList('Kitchen')));
    act(() => byText(view.container, 'Kitchenchromecast', 'button').click());
    expect(byText(view.container, 'Kitchenchromecast', 'button').hasAttribute('disabled')).toBe(true);
    bridge.accept('receiver-1', 'Kitchen');
    await settle();
    expect(onClose).not.toHaveBeenCalled();
    expect(bridge.calls).toEqual(['startDiscovery', 'connect id-Kitchen', 'stopDiscovery']);
    expect(view.text()).toContain('Connected');
    act(() => byText(view.container, 'Disconnect', 'button').click());
    await settle();
    expect(bridge.calls).toContain('disconnect');
    expect(onClose).toHaveBeenCalledTimes(1);
    // The dialog, still open here, looks for devices again.
    expect(bridge.calls.at(-1)).toBe('startDiscovery');
    view.unmount();
  });

  it('a second choice while the first connect is pending stays connecting and records no failure', async () => {
    const { view } = await openDialog();
    act(() => bridge.lastDevices(deviceList('Kitchen', 'Office')));
    act(() => byText(view.container, 'Kitchenchromecast', 'button').click());
    bridge.holdDisconnects = true;
    act(() => byText(view.container, 'Officechromecast', 'button').click());
    // Ending the first attempt makes the native side refuse it while the disconnect is still on its way.
    bridge.refuse(0, new Error('The Cast session ended before it started'));
    await settle();
    expect(byText(view.container, 'Officechromecast', 'button').hasAttribute('disabled')).toBe(true);
    bridge.releaseDisconnects();
    await settle();
    const cast = useCastStore.getState();
    expect(cast.lastError).toBeNull();
    expect(cast.currentSession).toMatchObject({ deviceId: 'id-Office', state: 'connecting' });
    expect(byText(view.container, 'Officechromecast', 'button').hasAttribute('disabled')).toBe(true);
    expect(byText(view.container, 'Kitchenchromecast', 'button').hasAttribute('disabled')).toBe(false);
    bridge.accept('receiver-2', 'Office');
    await settle();
    expect(useCastStore.getState()).toMatchObject({ isConnected: true, lastError: null });
    view.unmount();
  });

  it('shows the list again after a failed connect', async () => {
    const { view, onClose } = await openDialog();
    act(() => bridge.lastDevices(deviceList('Kitchen')));
    act(() => byText(view.container, 'Kitchenchromecast', 'button').click());
    bridge.refuse(0, new Error('That Cast device is no longer available'));
    await settle();
    expect(onClose).not.toHaveBeenCalled();
    expect(byText(view.container, 'Kitchenchromecast', 'button').hasAttribute('disabled')).toBe(false);
    expect(useCastStore.getState().lastError?.code).toBe('CONNECTION_FAILED');
    view.unmount();
  });

  it('stops looking while the page is hidden', async () => {
    const { view } = await openDialog();
    const hidden = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(bridge.calls).toEqual(['startDiscovery', 'stopDiscovery']);
    hidden.mockReturnValue('visible');
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(bridge.calls).toEqual(['startDiscovery', 'stopDiscovery', 'startDiscovery']);
    view.unmount();
  });

  it('looks for devices when the page became visible between its first render and listening', async () => {
    // The window is shown after the page rendered the dialog hidden, before the dialog listened.
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValueOnce('hidden').mockReturnValue('visible');
    const { view } = await openDialog();
    expect(bridge.calls).toEqual(['startDiscovery']);
    view.unmount();
  });
});
