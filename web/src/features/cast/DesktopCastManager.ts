import type { PlaylistItem } from '../../shared/api/records';
import type { CastBridge } from './bridge';
import {
  logCastFailure,
  SupersededConnect,
  type CastError,
  type CastPlaybackState,
  type CastRoomInfo,
  type CastSession,
  type CastTarget,
  type CastTheme,
} from './types';

export const CAST_NAMESPACE = 'urn:x-cast:com.nuvaz.cast';
export const NOT_AVAILABLE = 'Casting is not available in this version';

export interface CastManagerOptions {
  /** The page's resolved theme at the moment a join message is made. */
  theme: () => CastTheme;
  now?: () => number;
}

type Listener<T> = (value: T) => void;

interface Attempt {
  readonly serial: number;
}

interface RoomCredentials {
  roomId: string;
  castToken: string;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

function errorText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return 'Could not start casting';
}

let attemptSerial = 0;

export class DesktopCastManager {
  private devices: CastTarget[] = [];
  private currentSession: CastSession | null = null;
  private roomCredentials: RoomCredentials | null = null;
  private subscription: object | null = null;
  /** The connection whose events count; events of any earlier one are dropped. */
  private attempt: Attempt | null = null;
  private devicesListener: Listener<CastTarget[]> | null = null;
  private readonly available = new Set<Listener<CastTarget>>();
  private readonly sessionListeners = new Set<Listener<CastSession>>();
  private readonly errorListeners = new Set<Listener<CastError>>();
  private readonly now: () => number;

  constructor(
    private readonly bridge: CastBridge | null,
    private readonly options: CastManagerOptions,
  ) {
    this.now = options.now ?? Date.now;
  }

  private cast(): CastBridge {
    if (!this.bridge) throw new Error(NOT_AVAILABLE);
    return this.bridge;
  }

  discoverDevices(): Promise<CastTarget[]> {
    this.cast();
    return Promise.resolve(this.getAvailableDevices());
  }

  getAvailableDevices(): CastTarget[] {
    return [...this.devices];
  }

  onDevicesChanged(listener: Listener<CastTarget[]> | null): void {
    this.devicesListener = listener;
  }

  async forceDiscovery(): Promise<void> {
    const bridge = this.cast();
    const subscription = {};
    this.subscription = subscription;
    try {
      await bridge.startDiscovery((list) => {
        if (this.subscription === subscription) this.receiveDevices(list);
      });
    } catch (error) {
      if (this.subscription === subscription) this.subscription = null;
      throw error;
    }
  }

  private receiveDevices(list: unknown): void {
    const seen = this.now();
    const entries = Array.isArray(list) ? list : [];
    const next: CastTarget[] = entries
      .filter((entry): entry is { id: unknown; name: unknown } => typeof entry === 'object' && entry !== null)
      .filter((entry) => text(entry.id) !== '')
      .map((entry) => ({
        id: text(entry.id),
        name: text(entry.name),
        type: 'chromecast',
        capabilities: ['video_out', 'audio_out'],
        isAvailable: true,
        lastSeen: seen,
      }));
    const known = new Set(this.devices.map((device) => device.id));
    this.devices = next;
    this.publishDevices();
    for (const device of next) {
      if (!known.has(device.id)) this.available.forEach((listener) => listener(device));
    }
  }

  private publishDevices(): void {
    this.devicesListener?.(this.getAvailableDevices());
  }

  stopDiscovery(): void {
    if (!this.subscription) return;
    this.subscription = null;
    this.devices = [];
    this.publishDevices();
    this.bridge?.stopDiscovery().catch((error: unknown) => logCastFailure('stopping discovery failed', error));
  }

  async connectToDevice(deviceId: string): Promise<CastSession> {
    const bridge = this.cast();
    if (this.currentSession && this.currentSession.deviceId === deviceId) return this.currentSession;
    const attempt: Attempt = { serial: ++attemptSerial };
    this.attempt = attempt;
    const deviceName = this.devices.find((device) => device.id === deviceId)?.name || 'Cast device';
    const startedAt = this.now();
    const connecting: CastSession = {
      id: '',
      attempt: attempt.serial,
      deviceId,
      deviceName,
      deviceType: 'chromecast',
      state: 'connecting',
      startedAt,
    };
    this.currentSession = connecting;
    this.announce(connecting);
    let info: unknown;
    try {
      info = await bridge.connect(deviceId, (event) => {
        if (this.attempt === attempt) this.receiveEvent(event);
      });
      if (typeof info !== 'object' || info === null) throw new Error('Could not start casting');
    } catch (error) {
      if (this.attempt !== attempt) throw new SupersededConnect();
      this.emitError({ code: 'SESSION_FAILED', description: errorText(error), details: error });
      this.endSession();
      throw error instanceof Error ? error : new Error(errorText(error));
    }
    if (this.attempt !== attempt) throw new SupersededConnect();
    const reply = info as Record<string, unknown>;
    const session: CastSession = {
      ...connecting,
      id: text(reply.sessionId),
      deviceId: text(reply.deviceId) || deviceId,
      deviceName: text(reply.deviceName) || deviceName,
      state: 'connected',
      lastSyncAt: this.now(),
    };
    this.currentSession = session;
    this.announce(session);
    return session;
  }

  private receiveEvent(event: unknown): void {
    if (typeof event !== 'object' || event === null) return;
    const { type, reason, data } = event as Record<string, unknown>;
    if (type === 'closed') {
      if (reason !== 'stopped' && this.currentSession) {
        this.emitError({ code: 'SESSION_ENDED', description: text(reason), details: reason });
      }
      this.endSession();
    } else if (type === 'message') {
      this.receiveMessage(data);
    }
  }

  private receiveMessage(data: unknown): void {
    let message: unknown;
    try {
      message = JSON.parse(text(data));
    } catch {
      return;
    }
    if (typeof message !== 'object' || message === null) return;
    if ((message as { action?: unknown }).action !== 'receiverReady' || !this.roomCredentials) return;
    this.sendJoin(this.roomCredentials);
  }

  /** Ends the current session and drops whatever its attempt still reports. */
  private endSession(): void {
    const session = this.currentSession;
    this.attempt = null;
    this.currentSession = null;
    this.roomCredentials = null;
    if (session) this.announce({ ...session, state: 'disconnected' });
  }

  async disconnectFromDevice(deviceId: string): Promise<void> {
    const bridge = this.cast();
    if (!this.currentSession || this.currentSession.deviceId !== deviceId) return;
    // The user ended this attempt: whatever it still reports, its refusal included, is no failure.
    this.attempt = null;
    await bridge.disconnect();
    this.endSession();
  }

  joinRoom(roomId: string, castToken: string): void {
    this.cast();
    const credentials = { roomId, castToken };
    this.roomCredentials = credentials;
    this.sendJoin(credentials);
  }

  private sendJoin({ roomId, castToken }: RoomCredentials): void {
    this.send({ action: 'joinRoom', roomId, castToken, theme: this.options.theme(), timestamp: this.now() });
  }

  syncPlaybackState(state: CastPlaybackState): void {
    this.cast();
    this.send({
      action: 'syncPlayback',
      isPlaying: state.isPlaying,
      positionMs: state.positionMs,
      currentSong: state.currentSong,
      updatedAt: state.updatedAt,
      serverTimeMs: state.serverTimeMs,
      timestamp: this.now(),
    });
    if (this.currentSession?.state === 'connected') this.currentSession.lastSyncAt = this.now();
  }

  updateTheme(theme: CastTheme): void {
    this.cast();
    this.send({ action: 'updateTheme', theme, timestamp: this.now() });
  }

  updateQueue(items: PlaylistItem[]): void {
    this.cast();
    this.send({ action: 'updateQueue', queue: items, timestamp: this.now() });
  }

  updateRoomInfo(info: CastRoomInfo): void {
    this.cast();
    this.send({
      action: 'updateRoomInfo',
      roomInfo: { name: info.name, participantCount: info.participantCount },
      timestamp: this.now(),
    });
  }

  private send(message: Record<string, unknown>): void {
    if (this.currentSession?.state !== 'connected' || !this.bridge) return;
    const action = String(message.action);
    // The failure's text is the native side's; the message itself carries the casting token.
    this.bridge
      .send(JSON.stringify(message))
      .catch((error: unknown) => logCastFailure(`sending ${action} failed`, error));
  }

  onDeviceAvailable(listener: Listener<CastTarget>): () => void {
    this.available.add(listener);
    return () => this.available.delete(listener);
  }

  onSessionStateChange(listener: Listener<CastSession>): () => void {
    this.sessionListeners.add(listener);
    return () => this.sessionListeners.delete(listener);
  }

  onCastError(listener: Listener<CastError>): () => void {
    this.errorListeners.add(listener);
    return () => this.errorListeners.delete(listener);
  }

  private announce(session: CastSession): void {
    const copy = { ...session };
    this.sessionListeners.forEach((listener) => listener(copy));
  }

  private emitError(error: CastError): void {
    this.errorListeners.forEach((listener) => listener(error));
  }

  getCurrentSession(): CastSession | null {
    return this.currentSession ? { ...this.currentSession } : null;
  }

  isConnected(): boolean {
    return this.currentSession?.state === 'connected';
  }

  getConnectionState(): CastSession['state'] {
    return this.currentSession?.state ?? 'disconnected';
  }

  destroy(): void {
    this.stopDiscovery();
    this.devicesListener = null;
    if (this.currentSession) {
      this.bridge?.disconnect().catch((error: unknown) => logCastFailure('disconnecting failed', error));
    }
    this.attempt = null;
    this.currentSession = null;
    this.roomCredentials = null;
    this.devices = [];
    this.available.clear();
    this.sessionListeners.clear();
    this.errorListeners.clear();
  }
}
