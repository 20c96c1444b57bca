import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SHOW_TOAST_EVENT, type ToastDetail } from '../../shared/api/toast';
import { mountView } from '../../test/dom';
import { UPDATE_FAILED, useNativeSettings, type NativeSettingsView, type SettingsBridge } from './nativeSettings';

const STORED = { defaultPlayer: false, openAtLogin: false, mediaKeysTrusted: true, trayIcon: true };

let view: NativeSettingsView;
function Probe({ bridge }: { bridge: SettingsBridge | null }) {
  view = useNativeSettings(bridge);
  return null;
}

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

let toasts: string[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail.message);
let unmount = () => {};
beforeEach(() => {
  toasts = [];
  window.addEventListener(SHOW_TOAST_EVENT, onToast);
});
afterEach(() => {
  unmount();
  window.removeEventListener(SHOW_TOAST_EVENT, onToast);
});

async function mount(update: SettingsBridge['updateSettings']) {
  const bridge = { settings: vi.fn(async () => ({ ...STORED })), updateSettings: vi.fn(update) };
  unmount = mountView(<Probe bridge={bridge} />).unmount;
  await settle();
  return bridge;
}

describe('useNativeSettings', () => {
  it('shows nothing without the bridge', async () => {
    unmount = mountView(<Probe bridge={null} />).unmount;
    await settle();
    expect(view.settings).toBeNull();
  });

  it('reads the settings when it mounts and each time the window gains focus', async () => {
    const bridge = await mount(async () => STORED);
    expect(view.settings).toEqual(STORED);
    bridge.settings.mockResolvedValueOnce({ ...STORED, trayIcon: false });
    await act(async () => void window.dispatchEvent(new Event('focus')));
    await settle();
    expect(bridge.settings).toHaveBeenCalledTimes(2);
    expect(view.settings?.trayIcon).toBe(false);
  });

  it.each([
    [
      'an answer: it replaces what is shown',
      async () => ({ ...STORED, openAtLogin: true, defaultPlayer: true }),
      { ...STORED, openAtLogin: true, defaultPlayer: true },
      [],
    ],
    ['a rejection: the old values stay', () => Promise.reject(new Error('autostart failed')), STORED, [UPDATE_FAILED]],
    ['an answer that is no settings record', async () => ({ openAtLogin: 'yes' }), STORED, [UPDATE_FAILED]],
  ])('sends only the changed key; on %s', async (_label, update, shown, expectedToasts) => {
    const bridge = await mount(update);
    act(() => view.change('openAtLogin', true));
    // The switch follows the hand at once, before the answer.
    expect(view.settings?.openAtLogin).toBe(true);
    await settle();
    expect(bridge.updateSettings.mock.calls).toEqual([[{ openAtLogin: true }]]);
    expect(view.settings).toEqual(shown);
    expect(toasts).toEqual(expectedToasts);
  });

  it('puts back every refused switch when two changes overlap and both fail', async () => {
    const refusals: ((error: Error) => void)[] = [];
    await mount(() => new Promise((_resolve, reject) => refusals.push(reject)));
    act(() => view.change('openAtLogin', true));
    act(() => view.change('trayIcon', false));
    expect(view.settings).toEqual({ ...STORED, openAtLogin: true, trayIcon: false });
    await act(async () => refusals[0]!(new Error('autostart failed')));
    expect(view.settings).toEqual({ ...STORED, trayIcon: false });
    await act(async () => refusals[1]!(new Error('no tray')));
    expect(view.settings).toEqual(STORED);
    expect(toasts).toEqual([UPDATE_FAILED, UPDATE_FAILED]);
  });

  it('keeps a change the native side confirmed when a read that started before it answers late', async () => {
    const bridge = await mount(async () => ({ ...STORED, openAtLogin: true }));
    let answerRead: (settings: typeof STORED) => void = () => {};
    bridge.settings.mockImplementationOnce(() => new Promise((resolve) => (answerRead = resolve)));
    await act(async () => void window.dispatchEvent(new Event('focus')));
    act(() => view.change('openAtLogin', true));
    await settle();
    expect(view.settings?.openAtLogin).toBe(true);
    await act(async () => answerRead({ ...STORED }));
    await settle();
    expect(view.settings?.openAtLogin).toBe(true);
  });
});
