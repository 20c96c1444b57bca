import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Room } from '../../shared/api/records';
import type { RoomActionAnswer } from '../room/actions';
import { useRoomSession } from '../room/session';
import { RouterProvider } from '../../shared/router/components';
import { byText, mountView } from '../../test/dom';
import { route, setup } from '../../test/router';
import { roomRecord } from '../../test/service';
import { DesktopAddPage } from './DesktopAddPage';

const item = (id: string) => ({
  id,
  source: 'youtube',
  title: `Song ${id}`,
  publisher: 'Band',
  thumbnailUrl: '',
  durationSeconds: 200,
});

/** The room action, each call answered only when the test says so. */
function roomAction() {
  const calls: { payload: Record<string, unknown>; answer(value: Partial<RoomActionAnswer>): Promise<void> }[] = [];
  const send = vi.fn(
    (payload: Record<string, unknown>) =>
      new Promise<RoomActionAnswer>((resolve) => {
        calls.push({
          payload,
          answer: (value) => act(async () => resolve({ intent: String(payload.intent), ...value } as RoomActionAnswer)),
        });
      }),
  );
  useRoomSession.setState({ send: send as never });
  return { calls, intents: () => calls.map((call) => call.payload.intent) };
}

let view: ReturnType<typeof mountView> | null = null;
async function openPanel(room: Partial<Room> = {}) {
  const action = roomAction();
  const { router } = setup([route('/:id/*', {})], '/jazz/add');
  await router.start();
  const record = { ...roomRecord('jazz'), ...room } as unknown as Room;
  view = mountView(
    <RouterProvider router={router}>
      <DesktopAddPage room={record} providers={['youtube', 'soundcloud']} />
    </RouterProvider>,
  );
  const root = view.container;
  const field = () =>
    root.querySelector<HTMLInputElement>('input[aria-label^="Search"], input[aria-label="Paste a link"]')!;
  const type = (text: string) =>
    act(() => {
      field().value = text;
      field().dispatchEvent(new Event('input', { bubbles: true }));
    });
  const submit = () => act(() => field().form!.requestSubmit());
  return { ...action, router, root, type, submit, ready: () => root.querySelector('[aria-label="Ready to add"]') };
}

afterEach(() => {
  view?.unmount();
  view = null;
  useRoomSession.setState({ send: null });
});

describe('the add panel', () => {
  it('drops a link answer that comes after the field was emptied or changed', async () => {
    const panel = await openPanel();
    for (const next of ['', 'lofi beats']) {
      await panel.type('https://youtu.be/abcdefghijk');
      await panel.submit();
      expect(panel.root.textContent).toContain('Loading link preview…');
      await panel.type(next);
      await panel.calls.at(-1)!.answer({ item: item('abcdefghijk') });
      expect(panel.ready(), `after "${next}"`).toBeNull();
      expect(panel.root.textContent).not.toContain('Loading link preview…');
    }
    // The answer for the text still in the field is shown.
    await panel.type('https://youtu.be/abcdefghijk');
    await panel.submit();
    await panel.calls.at(-1)!.answer({ item: item('abcdefghijk') });
    expect(panel.ready()?.textContent).toContain('Song abcdefghijk');
  });

  it('sends one request for the same result added twice in one opening', async () => {
    const panel = await openPanel();
    await panel.type('lofi');
    await panel.submit();
    await panel.calls[0]!.answer({ searchResults: [item('aaaaaaaaaaa'), item('bbbbbbbbbbb')] });
    const row = () => byText(panel.root, 'Song aaaaaaaaaaa').closest('li')!;
    const addByDoubleClick = () => void row().dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    act(() => {
      addByDoubleClick();
      addByDoubleClick();
    });
    expect(panel.intents()).toEqual(['search', 'addPlaylistItem']);
    await panel.calls[1]!.answer({ addPlaylistItem: { outcome: 'added' } } as never);
    act(addByDoubleClick);
    expect(row().querySelector('button[aria-label="Added to queue"]')).not.toBeNull();
    expect(panel.intents()).toEqual(['search', 'addPlaylistItem']);
  });

  it('offers the admin login of the room settings when an add needs admin rights', async () => {
    const panel = await openPanel();
    await panel.type('https://youtu.be/abcdefghijk');
    await panel.submit();
    await panel.calls[0]!.answer({ item: item('abcdefghijk') });
    act(() => byText(panel.ready()!, 'Add to Queue', 'button').click());
    await panel.calls[1]!.answer({ error: 'Only admins can add items', errorAction: 'adminLogin' });
    act(() => byText(panel.root, 'Log In as Admin…', 'button').click());
    await vi.waitFor(() =>
      expect(panel.router.getSnapshot().url).toBe('http://localhost:3018/jazz/settings#setting-room-admin'),
    );
  });

  const settings = (patch: Record<string, unknown>) =>
    ({ settings: { ...roomRecord('jazz').settings, ...patch } }) as Partial<Room>;
  it.each([
    [
      'a SoundCloud set without playlist import',
      settings({ playlistImport: false }),
      'https://soundcloud.com/artist/sets/mix',
      'Playlist importing is disabled in this room.',
      [],
    ],
    [
      'a watch link naming a list without playlist import',
      settings({ playlistImport: false }),
      'https://www.youtube.com/watch?v=abcdefghijk&list=PL1',
      'Playlist importing is disabled in this room.',
      [],
    ],
    [
      'a link of a source the room switched off',
      settings({ enabledSources: ['soundcloud'] }),
      'https://youtu.be/abcdefghijk',
      'YouTube is not enabled in this room. Open Room Settings…',
      [],
    ],
    ['two characters', {}, 'ab', 'Enter at least 3 characters to search.', []],
    ['a shorts link with a ten-character id', {}, 'https://www.youtube.com/shorts/abcdefghij', null, ['search']],
    [
      'a watch link naming a list',
      {},
      'https://www.youtube.com/watch?v=abcdefghijk&list=PL1',
      null,
      ['providerPlaylist'],
    ],
  ])('submits %s', async (_, room, text, error, intents) => {
    const panel = await openPanel(room);
    await panel.type(text);
    await panel.submit();
    expect(panel.root.querySelector('[role="alert"]')?.textContent?.trim() ?? null).toBe(error);
    expect(panel.intents()).toEqual(intents);
  });

  it('shows no playlist preview when an entry comes from a source the room switched off', async () => {
    const panel = await openPanel(settings({ enabledSources: ['youtube'] }));
    const playlist = (items: unknown[]) => ({
      playlist: { id: 'PL1', source: 'youtube', title: 'Mix', items, truncated: false },
    });
    await panel.type('https://www.youtube.com/playlist?list=PL1');
    await panel.submit();
    await panel.calls[0]!.answer(playlist([item('aaaaaaaaaaa'), { ...item('set-entry'), source: 'soundcloud' }]));
    expect(panel.root.querySelector('[aria-label="Playlist"]')).toBeNull();
    await panel.submit();
    await panel.calls[1]!.answer(playlist([item('aaaaaaaaaaa')]));
    expect(panel.root.querySelector('[aria-label="Playlist"]')?.textContent).toContain('Add All 1');
  });
});
