import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoomListEntry } from '../../shared/api/records';
import { serviceClock } from '../playback/clock';
import { RouterProvider } from '../../shared/router/components';
import { mountView } from '../../test/dom';
import { route, setup } from '../../test/router';
import { itemRecord } from '../../test/service';
import { LibraryPage } from './LibraryPage';
import { PLAYBACKS_DELAY_MS } from './rowPlaybacks';

const entry = (id: string, listenerCount: number, playing = false): RoomListEntry => ({
  id,
  name: `Room ${id}`,
  roomType: 'MUSIC',
  listenerCount,
  playlistItemCount: 4,
  ...(playing && { currentPlaylistItem: itemRecord(`named-${id}`) as never }),
});
const HOUR = 3_600_000;

let view: ReturnType<typeof mountView> | null = null;
beforeEach(() => {
  document.documentElement.dataset.shell = 'web';
  serviceClock.reset();
});
afterEach(() => {
  view?.unmount();
  view = null;
  serviceClock.reset();
  vi.useRealTimers();
});

async function library(rooms: RoomListEntry[], states: (ids: string[]) => Record<string, unknown>) {
  const asked: string[][] = [];
  const { router } = setup(
    [
      route('/library', {}),
      route('/resources/playbacks', {
        clientLoader: ({ request }) => {
          const ids = new URL(request.url).searchParams.get('ids')!.split(',');
          asked.push(ids);
          return { states: states(ids) };
        },
      }),
    ],
    '/library',
  );
  await router.start();
  view = mountView(
    <RouterProvider router={router}>
      <LibraryPage data={{ tab: 'discover', q: '', type: null, rooms, publicTotal: rooms.length } as never} />
    </RouterProvider>,
  );
  return { asked, root: view.container };
}

describe('now playing of the library rooms', () => {
  it('asks for the live cards and the rows whose answer named nothing, and shows the position on the page clock', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    const pageNow = Date.now();
    // The page's clock runs an hour ahead of the service's.
    serviceClock.connected(pageNow - HOUR, pageNow);
    const playing = (id: string) => ({
      currentPlaylistItem: { ...itemRecord(`now-${id}`), title: `Now in ${id}`, duration: 200 },
      isPlaying: true,
      positionMs: 60_000,
      updatedAt: '',
      serverTimeMs: pageNow - HOUR - 5_000,
    });
    const { asked, root } = await library([entry('live-a', 3), entry('live-b', 1, true), entry('quiet', 0)], (ids) =>
      Object.fromEntries(ids.map((id) => [id, playing(id)])),
    );
    await act(async () => void (await vi.advanceTimersByTimeAsync(PLAYBACKS_DELAY_MS)));
    await vi.waitFor(() => expect(root.textContent).toContain('Now in quiet'));
    expect(asked).toEqual([['live-a', 'quiet']]);
    const card = root.querySelector('[aria-label="Live now"]')!;
    expect(card.textContent).toContain('Now in live-a · 1:05');
    expect(card.textContent).toContain('Song named-live-b');
    expect(root.querySelector('[role="table"]')!.textContent).toContain('Now in quiet · 1:05');
  });
});
