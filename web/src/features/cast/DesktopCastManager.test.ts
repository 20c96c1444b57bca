import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaylistItem } from '../../shared/api/records';
import { itemRecord } from '../../test/service';
import { DesktopCastManager, NOT_AVAILABLE } from './DesktopCastManager';
import { deviceList, RecordingCastBridge } from '../../test/recordingCastBridge';
import type { CastError, CastSession } from './types';

const T0 = 1_700_000_000_000;
let bridge: RecordingCastBridge;
let manager: DesktopCastManager;
let sessions: CastSession['state'][];
let errors: CastError[];

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function connected(deviceId = 'id-Living Room', sessionId = 'receiver-1') {
  const pending = manager.connectToDevice(deviceId);
  bridge.accept(sessionId);
  return pending;
}

beforeEach(() => {
  vi.spyOn(Date, 'now').mockReturnValue(T0);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  bridge = new RecordingCastBridge();
  manager = new DesktopCastManager(bridge, { theme: () => 'dark' });
  sessions = [];
  errors = [];
  manager.onSessionStateChange((session) => sessions.push(session.state));
  manager.onCastError((error) => errors.push(error));
});
afterEach(() => vi.restoreAllMocks());

describe('discovery', () => {
  it('publishes each list of the current subscription and announces new devices', async () => {
    const published: string[][] = [];
    const announced: string[] = [];
    manager.onDevicesChanged((devices) => published.push(devices.map((device) => device.name)));
    manager.onDeviceAvailable((device) => announced.push(device.name));
    await manager.forceDiscovery();
    bridge.lastDevices(deviceList('Kitchen'));
    bridge.lastDevices(deviceList('Kitchen', 'Office'));
    bridge.lastDevices(deviceList('Office'));
    expect(published).toEqual([['Kitchen'], ['Kitchen', 'Office'], ['Office']]);
    expect(announced).toEqual(['Kitchen', 'Office']);
    expect(manager.getAvailableDevices()[0]).toEqual({
      id: 'id-Office',
      name: 'Office',
      type: 'chromecast',
      capabilities: ['video_out', 'audio_out'],
      isAvailable: true,
      lastSeen: T0,
    });
  });

  it('drops late lists of an older subscription', async () => {
    await manager.forceDiscovery();
    manager.stopDiscovery();
    await manager.forceDiscovery();
    bridge.lastDevices(deviceList('Kitchen'));
    bridge.devicesOf(0, deviceList('Stale'));
    expect(manager.getAvailableDevices().map((device) => device.name)).toEqual(['Kitchen']);
  });

  it('empties the list on stop and asks the bridge only while subscribed', async () => {
    const published: number[] = [];
    manager.onDevicesChanged((devices) => published.push(devices.length));
    manager.stopDiscovery();
    await manager.forceDiscovery();
    bridge.lastDevices(deviceList('Kitchen'));
    manager.stopDiscovery();
    expect(published).toEqual([1, 0]);
    expect(bridge.calls).toEqual(['startDiscovery', 'stopDiscovery']);
  });

  it('fails every call without the bridge member', async () => {
    const missing = new DesktopCastManager(null, { theme: () => 'light' });
    await expect(missing.forceDiscovery()).rejects.toThrow(NOT_AVAILABLE);
    await expect(missing.connectToDevice('x')).rejects.toThrow(NOT_AVAILABLE);
    expect(() => missing.joinRoom('r', 't')).toThrow(NOT_AVAILABLE);
  });
});

describe('connecting', () => {
  it('announces connecting with an empty id, then the native session', async () => {
    await manager.forceDiscovery();
    bridge.lastDevices(deviceList('Living Room'));
    const pending = manager.connectToDevice('id-Living Room');
    expect(manager.getCurrentSession()).toMatchObject({ id: '', state: 'connecting', deviceName: 'Living Room' });
    bridge.accept('');
    const session = await pending;
    expect(session).toMatchObject({ id: '', state: 'connected', deviceId: 'id-Living Room' });
    expect(sessions).toEqual(['connecting', 'connected']);
    expect(await manager.connectToDevice('id-Living Room')).toBe(session);
  });

  it.each([
    {
      name: 'an error text',
      failure: new Error('The Cast device did not respond in time'),
      text: 'The Cast device did not respond in time',
    },
    { name: 'no answer', failure: null, text: 'Could not start casting' },
  ])('records SESSION_FAILED for $name and ends the session', async ({ failure, text }) => {
    const pending = manager.connectToDevice('id-unknown');
    if (failure) bridge.refuse(0, failure);
    else bridge.answer(0, null);
    await expect(pending).rejects.toThrow();
    expect(errors.map((error) => [error.code, error.description])).toEqual([['SESSION_FAILED', text]]);
    expect(sessions).toEqual(['connecting', 'disconnected']);
    expect(manager.getCurrentSession()).toBeNull();
  });

  it('gives every attempt its own key even when the receiver id is empty', async () => {
    const first = await connected('id-a', '');
    await manager.disconnectFromDevice('id-a');
    const second = await connected('id-a', '');
    expect(second.attempt).not.toBe(first.attempt);
  });
});

describe('session events', () => {
  it.each([
    { reason: 'stopped', expected: [] },
    {
      reason: 'Lost connection to the Cast device',
      expected: [['SESSION_ENDED', 'Lost connection to the Cast device']],
    },
  ])('ends the session on closed "$reason"', async ({ reason, expected }) => {
    await connected();
    bridge.event({ type: 'closed', reason });
    expect(errors.map((error) => [error.code, error.description])).toEqual(expected);
    expect(sessions.at(-1)).toBe('disconnected');
    expect(manager.isConnected()).toBe(false);
  });

  it('ignores a late close of an earlier session', async () => {
    await connected('id-a');
    await manager.disconnectFromDevice('id-a');
    await connected('id-b');
    bridge.event({ type: 'closed', reason: 'Lost connection to the Cast device' }, 0);
    expect(manager.getCurrentSession()).toMatchObject({ deviceId: 'id-b', state: 'connected' });
    expect(errors).toEqual([]);
  });

  it('does not let a connect that was disconnected meanwhile become the session', async () => {
    const pending = manager.connectToDevice('id-a');
    const second = connected('id-b');
    bridge.answer(0, { sessionId: 'old', deviceId: 'id-a', deviceName: 'A' });
    await expect(pending).rejects.toThrow();
    expect((await second).deviceId).toBe('id-b');
    expect(manager.getCurrentSession()?.deviceId).toBe('id-b');
  });

  it('answers receiverReady with joinRoom only once a room was joined', async () => {
    await connected();
    bridge.event({ type: 'message', data: '{"action":"receiverReady"}' });
    expect(bridge.sent).toEqual([]);
    manager.joinRoom('room-1', 'token-1');
    bridge.event({ type: 'message', data: 'not json' });
    bridge.event({ type: 'message', data: '{"action":"LOG","message":"x"}' });
    bridge.event({ type: 'message', data: '{"action":"receiverReady"}' });
    expect(bridge.sent.map((message) => [message.action, message.roomId, message.castToken])).toEqual([
      ['joinRoom', 'room-1', 'token-1'],
      ['joinRoom', 'room-1', 'token-1'],
    ]);
  });
});

describe('messages to the receiver', () => {
  const song = itemRecord('a') as PlaylistItem;

  it('sends each message as JSON with its keys in order', async () => {
    await connected();
    manager.joinRoom('room-1', 'token-1');
    manager.syncPlaybackState({
      isPlaying: false,
      positionMs: 1_500,
      currentSong: song,
      updatedAt: 'u1',
      serverTimeMs: T0 - 5,
    });
    manager.updateTheme('light');
    manager.updateQueue([song]);
    manager.updateRoomInfo({ name: 'Den', participantCount: 3 });
    expect(bridge.texts.map((message) => Object.keys(JSON.parse(message) as object))).toEqual([
      ['action', 'roomId', 'castToken', 'theme', 'timestamp'],
      ['action', 'isPlaying', 'positionMs', 'currentSong', 'updatedAt', 'serverTimeMs', 'timestamp'],
      ['action', 'theme', 'timestamp'],
      ['action', 'queue', 'timestamp'],
      ['action', 'roomInfo', 'timestamp'],
    ]);
    expect(bridge.sent[0]).toEqual({
      action: 'joinRoom',
      roomId: 'room-1',
      castToken: 'token-1',
      theme: 'dark',
      timestamp: T0,
    });
    expect(bridge.sent[1]).toMatchObject({
      action: 'syncPlayback',
      isPlaying: false,
      positionMs: 1_500,
      currentSong: song,
    });
  });

  it('sends nothing unless connected', () => {
    void manager.connectToDevice('id-a');
    manager.updateTheme('light');
    expect(bridge.sent).toEqual([]);
  });

  it('logs a failed send without its payload', async () => {
    await connected();
    bridge.sendFailure = new Error('The Cast session has ended');
    manager.joinRoom('room-1', 'secret-token');
    await flush();
    const logged = vi.mocked(console.warn).mock.calls.flat().join(' ');
    expect(logged).toContain('The Cast session has ended');
    expect(logged).not.toContain('secret-token');
  });
});

describe('destroy', () => {
  it('stops discovery, disconnects and forgets everything', async () => {
    await manager.forceDiscovery();
    bridge.lastDevices(deviceList('Living Room'));
    await connected();
    manager.joinRoom('room-1', 'token-1');
    manager.destroy();
    expect(bridge.calls.slice(-2)).toEqual(['stopDiscovery', 'disconnect']);
    expect(manager.getAvailableDevices()).toEqual([]);
    expect(manager.getCurrentSession()).toBeNull();
    bridge.event({ type: 'message', data: '{"action":"receiverReady"}' });
    expect(bridge.sent).toHaveLength(1);
  });
});
