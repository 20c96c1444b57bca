import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { PlaybackState, PlaylistItem, Room } from '../../../shared/api/records';
import { usePlaybackStore } from '../../playback/store';
import { RouterProvider } from '../../../shared/router/components';
import type { RoomRouteData } from '../openRoom';
import { mountView } from '../../../test/dom';
import { setup } from '../../../test/router';
import { itemRecord, roomRecord, serveFetch } from '../../../test/service';
import { heldRoomData } from '../openRoom';
import { LiveRoom } from './LiveRoom';
import { generationStarted, useRoomSession } from '../session';
import { roomUserId, useQueueStore, useRoomStore } from '../stores';

const T0 = Date.parse('2025-03-01T12:00:00Z');
const item = (id: string) => itemRecord(id) as PlaylistItem;
const room = (id: string, extra: Partial<Room> = {}): Room => ({ ...(roomRecord(id) as unknown as Room), ...extra });
const playback = (id: string, serviceMs: number): PlaybackState => ({
  currentPlaylistItem: item(id),
  isPlaying: false,
  positionMs: 0,
  updatedAt: new Date(serviceMs).toISOString(),
  serverTimeMs: serviceMs,
});
const routeData = (fields: Partial<RoomRouteData> = {}): RoomRouteData => ({
  url: 'http://localhost:3018/r',
  providers: [],
  room: room('r'),
  items: [item('q1'), item('q2')],
  ...fields,
});

const ids = () => useQueueStore.getState().playlistItems.map((entry) => entry.id);
const shown = () => usePlaybackStore.getState().currentPlaylistItem?.id ?? null;

function mountSession(data: RoomRouteData) {
  const { router } = setup([]);
  const view = (next: RoomRouteData) => (
    <RouterProvider router={router}>
      <LiveRoom key={next.room.id} roomId={next.room.id} data={next} minimized={false} mainWindow providers={[]} />
    </RouterProvider>
  );
  const mounted = mountView(view(data));
  return { ...mounted, show: (next: RoomRouteData) => act(() => mounted.rerender(view(next))) };
}

/** A room stream that stays open until its request is aborted. */
const openStream = () =>
  new Response(new ReadableStream({ start: () => undefined }), { headers: { 'Content-Type': 'text/event-stream' } });

let fetched: ReturnType<typeof serveFetch>;
let view: ReturnType<typeof mountSession> | null = null;
beforeEach(() => {
  fetched = serveFetch({ '/api/v3/rooms/r/events': openStream });
  usePlaybackStore.getState().clearPlaybackState();
  useRoomStore.getState().reset();
  useQueueStore.getState().setPlaylistItems([]);
});
afterEach(() => {
  view?.unmount();
  view = null;
});

describe('LiveRoom and the route data', () => {
  it('applies the room, the queue, the generation flags, the first load’s total and the playback', () => {
    view = mountSession(
      routeData({
        room: room('r', { isGenerating: true, generationError: 'Stuck.' }),
        queuedCount: 40,
        playback: playback('now', T0),
      }),
    );
    expect(useRoomStore.getState().room?.id).toBe('r');
    expect(ids()).toEqual(['q1', 'q2']);
    expect(useRoomSession.getState()).toMatchObject({
      roomId: 'r',
      isGenerating: true,
      generationError: 'Stuck.',
      queuedCount: 40,
    });
    expect(shown()).toBe('now');
  });

  it.each([
    {
      name: 'a reload made after what the stream said applies',
      serviceMs: T0 + 10_000,
      name2: 'Renamed',
      queue: ['q3'],
      item: 'later',
    },
    {
      name: 'a reload made before what the stream said changes nothing',
      serviceMs: T0 + 2_000,
      name2: 'Room r',
      queue: ['q1', 'q2'],
      item: 'streamed',
    },
  ])('$name', ({ serviceMs, name2, queue, item: expected }) => {
    view = mountSession(routeData({ playback: playback('now', T0) }));
    // The stream went on while the reload was on its way.
    usePlaybackStore.getState().setPlaybackState(playback('streamed', T0 + 5_000), 'server');
    view.show(
      routeData({ room: room('r', { name: 'Renamed' }), items: [item('q3')], playback: playback('later', serviceMs) }),
    );
    expect(useRoomStore.getState().room?.name).toBe(name2);
    expect(ids()).toEqual(queue);
    expect(shown()).toBe(expected);
  });

  it('keeps for a return what the stream said since: a generation that ended does not start again', () => {
    const first = routeData({
      room: room('r', { isGenerating: true, generationCount: 1 }),
      playback: playback('now', T0),
    });
    view = mountSession(first);
    act(() =>
      useRoomSession.setState({ isGenerating: false, generationError: 'Could not finish generating this playlist.' }),
    );
    const kept = heldRoomData('r') as RoomRouteData;
    expect(kept.room).toMatchObject({
      isGenerating: false,
      generationError: 'Could not finish generating this playlist.',
    });
    view.show({ ...kept, url: 'http://localhost:3018/r' });
    expect(useRoomSession.getState()).toMatchObject({
      isGenerating: false,
      generationError: 'Could not finish generating this playlist.',
    });

    act(() => generationStarted());
    expect((heldRoomData('r') as RoomRouteData).room).toMatchObject({ isGenerating: true, generationCount: 2 });
    expect((heldRoomData('r') as RoomRouteData).room.generationError).toBeUndefined();
  });

  it('on leaving: the stream closes, the stores empty and nothing is kept for a return', async () => {
    view = mountSession(routeData({ playback: playback('now', T0) }));
    await expect
      .poll(() => fetched.requests.find((r) => r.url.pathname.endsWith('/rooms/r/events')), { timeout: 4_000 })
      .toBeTruthy();
    const stream = fetched.requests.find((r) => r.url.pathname.endsWith('/rooms/r/events'))!;
    view.unmount();
    view = null;
    expect(stream.init.signal?.aborted).toBe(true);
    expect(ids()).toEqual([]);
    expect(useRoomStore.getState()).toMatchObject({ room: null, members: null });
    expect(roomUserId(useRoomStore.getState())).toBeNull();
    expect(shown()).toBeNull();
    expect(useRoomSession.getState().roomId).toBeNull();
    expect(heldRoomData('r')).toBeUndefined();
  });

  it('another room keeps neither the members nor the playback of the one before', () => {
    view = mountSession(routeData({ room: room('a', { userId: 'me' }), playback: playback('a-now', T0) }));
    act(() => useRoomStore.getState().setMembers({ members: [], restrictions: [] } as never));
    view.show(routeData({ room: room('b') }));
    expect(useRoomStore.getState()).toMatchObject({ members: null });
    expect(roomUserId(useRoomStore.getState())).toBeNull();
    expect(useRoomStore.getState().room?.id).toBe('b');
    expect(shown()).toBeNull();
    expect(useRoomSession.getState().roomId).toBe('b');
  });
});
