import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { PlaybackState, PlaylistItem } from '../../shared/api/records';
import { SHOW_TOAST_EVENT } from '../../shared/api/toast';
import { themeStore } from '../../shared/ui/theme';
import { usePlaybackStore } from '../playback/store';
import type { RoomActionPayload } from '../room/actions';
import { useRoomSession } from '../room/session';
import { itemRecord } from '../../test/service';
import { mountView } from '../../test/dom';
import { useCastHandover } from './handover';
import {
  deviceList,
  installRecordingBridge,
  removeRecordingBridge,
  type RecordingCastBridge,
} from '../../test/recordingCastBridge';
import { useCastStore } from './store';

let bridge: RecordingCastBridge;
let posted: { roomId: string; payload: RoomActionPayload }[];
let tokenError: string | null;
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
const actions = () => bridge.sent.map((message) => message.action);

function openRoom(roomId: string) {
  useRoomSession.getState().open(roomId, (payload) => {
    posted.push({ roomId, payload });
    if (tokenError) return Promise.resolve({ intent: 'castingToken', error: tokenError });
    const token = { token: `token-${roomId}-${posted.length}`, expiresAt: 'later', roomId };
    return Promise.resolve({ intent: 'castingToken', casting: { roomId, token } });
  });
}

function Handover() {
  useCastHandover(useRoomSession((s) => s.roomId));
  return null;
}

async function connect(sessionId = '') {
  const cast = useCastStore.getState();
  await cast.initialize();
  await cast.forceDiscovery();
  bridge.lastDevices(deviceList('Living Room'));
  const pending = cast.connectToDevice('id-Living Room');
  bridge.accept(sessionId);
  await act(() => pending);
  await settle();
}

const playback = (fields: Partial<PlaybackState> = {}): PlaybackState => ({
  currentPlaylistItem: itemRecord('a') as PlaylistItem,
  isPlaying: true,
  positionMs: 1_000,
  updatedAt: 'u1',
  serverTimeMs: Date.now(),
  ...fields,
});

beforeEach(() => {
  bridge = installRecordingBridge();
  posted = [];
  tokenError = null;
  usePlaybackStore.getState().setPlaybackState(playback(), 'server');
  openRoom('room-1');
});
afterEach(() => {
  removeRecordingBridge();
  usePlaybackStore.getState().clearPlaybackState();
});

describe('handing the room to the receiver', () => {
  it('joins with the casting token, then follows playback and theme', async () => {
    const view = mountView(<Handover />);
    await connect();
    expect(posted.map((post) => post.payload.intent)).toEqual(['castingToken']);
    expect(bridge.sent[0]).toMatchObject({ action: 'joinRoom', roomId: 'room-1', castToken: 'token-room-1-1' });
    expect(bridge.sent[1]).toMatchObject({ action: 'syncPlayback', isPlaying: true, updatedAt: 'u1' });

    act(() => usePlaybackStore.getState().setPlaybackState(playback({ isPlaying: false, updatedAt: 'u2' }), 'server'));
    expect(bridge.sent.at(-1)).toMatchObject({ action: 'syncPlayback', isPlaying: false });

    const other = themeStore().getState().resolvedTheme === 'dark' ? 'light' : 'dark';
    act(() => themeStore().getState().setTheme(other));
    expect(bridge.sent.at(-1)).toMatchObject({ action: 'updateTheme', theme: other });

    bridge.event({ type: 'message', data: '{"action":"receiverReady"}' });
    expect(bridge.sent.at(-1)).toMatchObject({ action: 'joinRoom', roomId: 'room-1', castToken: 'token-room-1-1' });
    view.unmount();
  });

  it('fetches a new token and joins again when the room changes', async () => {
    const view = mountView(<Handover />);
    await connect();
    act(() => openRoom('room-2'));
    await settle();
    expect(posted.map((post) => post.roomId)).toEqual(['room-1', 'room-2']);
    expect(bridge.sent.filter((message) => message.action === 'joinRoom').at(-1)).toMatchObject({
      roomId: 'room-2',
      castToken: 'token-room-2-2',
    });
    view.unmount();
  });

  it('hands over again to a new session even when both receiver ids are empty', async () => {
    const view = mountView(<Handover />);
    await connect('');
    await act(() => useCastStore.getState().disconnectFromDevice('id-Living Room'));
    await connect('');
    expect(posted).toHaveLength(2);
    expect(actions().filter((action) => action === 'joinRoom')).toHaveLength(2);
    view.unmount();
  });

  it('shows a token failure as an error toast and joins nothing', async () => {
    tokenError = 'You are not allowed to cast this room';
    const toasts: unknown[] = [];
    const listen = (event: Event) => toasts.push((event as CustomEvent<{ message: string }>).detail.message);
    window.addEventListener(SHOW_TOAST_EVENT, listen);
    const view = mountView(<Handover />);
    await connect();
    window.removeEventListener(SHOW_TOAST_EVENT, listen);
    expect(toasts).toEqual(['You are not allowed to cast this room']);
    expect(bridge.sent).toEqual([]);
    act(() => usePlaybackStore.getState().setPlaybackState(playback({ isPlaying: false, updatedAt: 'u2' }), 'server'));
    expect(bridge.sent).toEqual([]);
    view.unmount();
  });

  it('drops a token that arrives after the session ended', async () => {
    let answer: (value: unknown) => void = () => undefined;
    useRoomSession.getState().open('room-1', () => new Promise((resolve) => (answer = resolve)) as never);
    const view = mountView(<Handover />);
    await connect();
    bridge.event({ type: 'closed', reason: 'Lost connection to the Cast device' });
    answer({
      intent: 'castingToken',
      casting: { roomId: 'room-1', token: { token: 'late', expiresAt: 'later', roomId: 'room-1' } },
    });
    await settle();
    expect(bridge.calls).not.toContain('send');
    view.unmount();
  });
});
