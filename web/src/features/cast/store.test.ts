import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  deviceList,
  installRecordingBridge,
  removeRecordingBridge,
  type RecordingCastBridge,
} from '../../test/recordingCastBridge';
import { useCastStore } from './store';

let bridge: RecordingCastBridge;
const store = () => useCastStore.getState();
const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  bridge = installRecordingBridge();
});
afterEach(removeRecordingBridge);

async function castingStore() {
  await store().initialize();
  await store().forceDiscovery();
  bridge.lastDevices(deviceList('Living Room'));
  const pending = store().connectToDevice('id-Living Room');
  bridge.accept('receiver-1', 'Living Room');
  await pending;
}

describe('cast store', () => {
  it('initialises once and follows lists and sessions', async () => {
    await Promise.all([store().initialize(), store().initialize()]);
    expect(store().isInitialized).toBe(true);
    await store().forceDiscovery();
    expect(bridge.calls).toEqual(['startDiscovery']);
    bridge.lastDevices(deviceList('Living Room', 'Office'));
    expect(store().availableDevices.map((device) => device.name)).toEqual(['Living Room', 'Office']);
    const pending = store().connectToDevice('id-Office');
    expect(store().currentSession?.state).toBe('connecting');
    expect(store().isConnected).toBe(false);
    bridge.accept('receiver-1', 'Office');
    await pending;
    expect(store()).toMatchObject({ isConnected: true, currentSession: { deviceName: 'Office', state: 'connected' } });
  });

  it('records CONNECTION_FAILED after the session error and throws nothing', async () => {
    await store().initialize();
    const pending = store().connectToDevice('id-gone');
    bridge.refuse(0, new Error('That Cast device is no longer available'));
    await pending;
    expect(store()).toMatchObject({
      currentSession: null,
      isConnected: false,
      lastError: { code: 'CONNECTION_FAILED' },
    });
  });

  it('records SESSION_ENDED for a lost session and clears it', async () => {
    await castingStore();
    bridge.event({ type: 'closed', reason: 'Lost connection to the Cast device' });
    expect(store()).toMatchObject({
      currentSession: null,
      isConnected: false,
      lastError: { code: 'SESSION_ENDED', description: 'Lost connection to the Cast device' },
    });
    store().clearError();
    expect(store().lastError).toBeNull();
  });

  it('sends only while connected', async () => {
    await store().initialize();
    store().updateTheme('dark');
    expect(bridge.sent).toEqual([]);
    await castingStore();
    store().joinRoom('room-1', 'token-1');
    store().updateTheme('light');
    expect(bridge.sent.map((message) => message.action)).toEqual(['joinRoom', 'updateTheme']);
  });

  it('records DISCOVERY_FAILED when the native browser refuses', async () => {
    bridge.discoveryFailure = new Error('mDNS unavailable');
    await store().initialize();
    await store().forceDiscovery();
    expect(store()).toMatchObject({
      isDiscovering: false,
      lastError: { code: 'DISCOVERY_FAILED', details: bridge.discoveryFailure },
    });
  });

  it('returns to not initialised on cleanup, disconnecting the session', async () => {
    await castingStore();
    store().cleanup();
    await flush();
    expect(bridge.calls).toContain('disconnect');
    expect(store()).toMatchObject({
      isInitialized: false,
      availableDevices: [],
      currentSession: null,
      isConnected: false,
      lastError: null,
    });
  });
});
