import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_REMOTE_STATUS, type RemoteEvent } from '../../shared/api/records';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { usePlaybackStore } from '../playback/store';
import { RouterProvider } from '../../shared/router/components';
import { mountView } from '../../test/dom';
import { route, setup } from '../../test/router';
import type { RemoteEventHandlers } from './events';
import { RemoteControlProvider, useRemoteControl, type RemoteControl } from './RemoteControlProvider';

const streams = vi.hoisted(() => ({ handlers: null as RemoteEventHandlers | null }));
vi.mock('./events', () => ({
  subscribeRemoteEvents: (handlers: RemoteEventHandlers) => {
    streams.handlers = handlers;
    return () => (streams.handlers = null);
  },
}));

const ENABLED = { ...DEFAULT_REMOTE_STATUS, enabled: true, id: 'r1' };
const MAIN_UA = navigator.userAgent;

/** The remote action answering each post only when the test lets it. */
function remoteService() {
  const posts: Record<string, string>[] = [];
  const waiting: (() => void)[] = [];
  const loads: string[] = [];
  const page = (name: string) => ({ clientLoader: () => (loads.push(name), name) });
  const { router } = setup(
    [
      route('/library', page('library')),
      route(
        '/resources/remotes',
        {
          clientAction: async ({ request }) => {
            posts.push(Object.fromEntries((await request.formData()) as unknown as Iterable<[string, string]>));
            await new Promise<void>((resolve) => waiting.push(resolve));
            return { intent: 'update' };
          },
        },
        { clientAction: true },
      ),
      route('/:id', page('room')),
    ],
    '/library',
  );
  /** Lets the oldest post answer and waits until the loop has reacted. */
  const answer = async () => {
    await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0));
    await act(async () => waiting.shift()!());
  };
  return { router, posts, loads, answer };
}

async function mount(initial = ENABLED) {
  const service = remoteService();
  await service.router.start();
  let control: RemoteControl | null = null;
  function Probe() {
    control = useRemoteControl();
    return null;
  }
  const view = mountView(
    <RouterProvider router={service.router}>
      <RemoteControlProvider initial={initial}>
        <Probe />
      </RemoteControlProvider>
    </RouterProvider>,
  );
  return { ...service, view, control: () => control! };
}

const event = (patch: Partial<RemoteEvent>): RemoteEvent => ({
  type: 'remote_state_update',
  roomId: '',
  origin: 'controller',
  online: true,
  paired: true,
  currentPlaylistItemId: '',
  playbackObservedAt: '',
  playbackPositionMs: 0,
  playbackIsPlaying: false,
  partyMode: false,
  ...patch,
});

let mounted: Awaited<ReturnType<typeof mount>> | null = null;
beforeEach(() => {
  usePlaybackStore.setState({ isPlaying: false, positionMs: 0, currentPlaylistItem: null, roomMode: null });
  useDesktopUiStore.setState({ floatingRoom: null });
});
afterEach(() => {
  mounted?.view.unmount();
  mounted?.router.dispose();
  mounted = null;
  Object.defineProperty(navigator, 'userAgent', { value: MAIN_UA, configurable: true });
});

describe('reporting what this device plays', () => {
  it('keeps one update in flight and sends the latest state once it ends, reloading no page data', async () => {
    mounted = await mount();
    const { posts, loads, answer, control } = mounted;
    await vi.waitFor(() => expect(posts).toHaveLength(1));
    // Five changes during the slow first post, one of them a room change.
    for (let i = 1; i <= 5; i++) act(() => usePlaybackStore.setState({ positionMs: i * 1000 }));
    act(() => control().setMachineRoomId('jazz'));
    expect(posts).toHaveLength(1);
    await answer();
    await vi.waitFor(() => expect(posts).toHaveLength(2));
    expect(posts[1]).toMatchObject({ intent: 'update', remoteId: 'r1', roomId: 'jazz' });
    await answer();
    await act(async () => undefined);
    expect(posts).toHaveLength(2);
    expect(loads).toEqual(['library']);
  });

  it('reports a party-mode change made while a report is under way', async () => {
    mounted = await mount();
    const { posts, answer, control, router } = mounted;
    act(() => control().setMachineRoomId('jazz'));
    await vi.waitFor(() => expect(posts).toHaveLength(1));
    await act(() => router.navigate('/jazz?view=party'));
    await answer();
    await vi.waitFor(() => expect(posts).toHaveLength(2));
    expect(posts[1]).toMatchObject({ roomId: 'jazz', partyMode: 'true' });
  });
});

describe('what the controller asks for', () => {
  it('moves the players only for a state event of the machine room that names its current item or none', async () => {
    mounted = await mount();
    const apply = vi.fn();
    act(() => {
      usePlaybackStore.setState({
        roomMode: 'server',
        currentPlaylistItem: { id: 'i1' } as never,
        applyRemotePlayback: apply,
      });
      mounted!.control().setMachineRoomId('jazz');
    });
    const cases: [string, Partial<RemoteEvent>, boolean][] = [
      ['another room', { roomId: 'rock' }, false],
      ['another item', { roomId: 'jazz', currentPlaylistItemId: 'i2' }, false],
      ['from this device', { roomId: 'jazz', origin: 'machine' }, false],
      [
        'the current item',
        { roomId: 'jazz', currentPlaylistItemId: 'i1', playbackIsPlaying: true, playbackPositionMs: 42 },
        true,
      ],
      ['no item', { roomId: 'jazz', playbackPositionMs: 7 }, true],
    ];
    for (const [label, patch, moves] of cases) {
      apply.mockClear();
      act(() => streams.handlers!.onStateUpdate(event(patch)));
      expect(apply.mock.calls.length, label).toBe(moves ? 1 : 0);
      expect(mounted.control().remote.currentRoomId, label).toBe(patch.roomId);
    }
    expect(apply).toHaveBeenCalledWith(false, 7, 'server');
  });

  it.each([
    ['the main window', MAIN_UA, null, '/rock'],
    ['the main window while a room plays in the floating window', MAIN_UA, 'jazz', '/rock'],
    ['the floating window', `${MAIN_UA} QuibFloating`, null, '/library'],
  ])('a room change from the phone in %s', async (_, ua, floatingRoom, path) => {
    Object.defineProperty(navigator, 'userAgent', { value: ua, configurable: true });
    useDesktopUiStore.setState({ floatingRoom: floatingRoom ? ({ id: floatingRoom } as never) : null });
    mounted = await mount();
    await act(async () => streams.handlers!.onRoomUpdate(event({ type: 'remote_room_update', roomId: 'rock' })));
    await vi.waitFor(() => expect(new URL(mounted!.router.getSnapshot().url).pathname).toBe(path));
  });

  it('switches the party view only for the machine room, never on a page without a room', async () => {
    mounted = await mount();
    const { router, control } = mounted;
    const address = () => new URL(router.getSnapshot().url);
    await act(async () =>
      streams.handlers!.onPresentationUpdate(event({ type: 'remote_presentation_update', partyMode: true })),
    );
    await act(async () => undefined);
    expect(address().search).toBe('');

    await act(() => router.navigate('/jazz'));
    act(() => control().setMachineRoomId('jazz'));
    await act(async () =>
      streams.handlers!.onPresentationUpdate(
        event({ type: 'remote_presentation_update', roomId: 'jazz', partyMode: true }),
      ),
    );
    await vi.waitFor(() => expect(address().search).toBe('?view=party'));
    await act(async () =>
      streams.handlers!.onPresentationUpdate(event({ type: 'remote_presentation_update', roomId: 'jazz' })),
    );
    await vi.waitFor(() => expect(address().search).toBe(''));
  });
});
