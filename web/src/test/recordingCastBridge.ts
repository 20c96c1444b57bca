import { vi } from 'vitest';
import type { DesktopCast } from '../shared/desktop/bridge';
import { useCastStore } from '../features/cast/store';
import { installDesktop, removeDesktop } from './desktop';

type Pending = { resolve: (value: unknown) => void; reject: (error: unknown) => void };

/** The page bridge's Cast member, stood in for at its boundary: records calls and lets a test answer them. */
export class RecordingCastBridge implements DesktopCast {
  readonly calls: string[] = [];
  readonly texts: string[] = [];
  readonly sent: Record<string, unknown>[] = [];
  readonly discoveries: ((devices: unknown) => void)[] = [];
  readonly connections: { deviceId: string; onEvent: (event: unknown) => void; reply: Pending }[] = [];
  sendFailure: Error | null = null;
  discoveryFailure: Error | null = null;

  startDiscovery(onDevices: (devices: unknown) => void): Promise<unknown> {
    this.calls.push('startDiscovery');
    if (this.discoveryFailure) return Promise.reject(this.discoveryFailure);
    this.discoveries.push(onDevices);
    return Promise.resolve(null);
  }

  stopDiscovery(): Promise<unknown> {
    this.calls.push('stopDiscovery');
    return Promise.resolve(null);
  }

  connect(deviceId: string, onEvent: (event: unknown) => void): Promise<unknown> {
    this.calls.push(`connect ${deviceId}`);
    return new Promise((resolve, reject) => this.connections.push({ deviceId, onEvent, reply: { resolve, reject } }));
  }

  send(message: string): Promise<unknown> {
    this.calls.push('send');
    this.texts.push(message);
    this.sent.push(JSON.parse(message) as Record<string, unknown>);
    return this.sendFailure ? Promise.reject(this.sendFailure) : Promise.resolve(null);
  }

  /** While set, a disconnect waits for `releaseDisconnects()`, as a slow native side would. */
  holdDisconnects = false;
  private heldDisconnects: (() => void)[] = [];

  disconnect(): Promise<unknown> {
    this.calls.push('disconnect');
    if (!this.holdDisconnects) return Promise.resolve(null);
    return new Promise((resolve) => this.heldDisconnects.push(() => resolve(null)));
  }

  releaseDisconnects(): void {
    this.holdDisconnects = false;
    for (const release of this.heldDisconnects.splice(0)) release();
  }

  /** Answers the newest connect as the native side does once the receiver runs. */
  accept(sessionId = 'receiver-1', deviceName = 'Living Room'): void {
    const connection = this.connections.at(-1);
    connection?.reply.resolve({ sessionId, deviceId: connection.deviceId, deviceName });
  }

  /** Settles connect number `index` with a raw answer or a refusal. */
  answer(index: number, value: unknown): void {
    this.connections[index]?.reply.resolve(value);
  }

  refuse(index: number, error: unknown): void {
    this.connections[index]?.reply.reject(error);
  }

  devicesOf(subscription: number, list: unknown): void {
    this.discoveries[subscription]?.(list);
  }

  lastDevices(list: unknown): void {
    this.discoveries.at(-1)?.(list);
  }

  event(event: unknown, index = this.connections.length - 1): void {
    this.connections[index]?.onEvent(event);
  }
}

export const deviceList = (...names: string[]) => names.map((name) => ({ id: `id-${name}`, name, model: 'Stick' }));

/** Puts a recording bridge where the page finds the desktop's, with warnings kept off the test output. */
export function installRecordingBridge(): RecordingCastBridge {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  const bridge = new RecordingCastBridge();
  installDesktop({ cast: bridge });
  useCastStore.setState({ isSupported: true });
  return bridge;
}

export function removeRecordingBridge(): void {
  useCastStore.getState().cleanup();
  removeDesktop();
  vi.restoreAllMocks();
}
