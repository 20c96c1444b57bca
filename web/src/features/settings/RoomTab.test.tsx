import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as v from 'valibot';
import { NEW_ROOM_SETTINGS, Room } from '../../shared/api/records';
import { SHOW_TOAST_EVENT, type ToastDetail } from '../../shared/api/toast';
import type { RoomActionAnswer, RoomActionPayload } from '../room/actions';
import { mountView } from '../../test/dom';
import { roomRecord } from '../../test/service';
import { ROOM_TEXTS } from './roomRules';
import { RoomTab } from './RoomTab';

const ROOM = v.parse(Room, roomRecord('den', { name: 'Den', hasPassword: true }));

let unmount = () => {};
afterEach(() => unmount());

function mount(
  room: Partial<Room>,
  isAdmin: boolean,
  answer: (payload: RoomActionPayload) => Promise<RoomActionAnswer> = async (p) => ({ intent: String(p.intent) }),
) {
  const send = vi.fn(answer);
  const onAnswer = vi.fn();
  const shown = { ...ROOM, ...room, settings: { ...ROOM.settings, ...room.settings } };
  const view = mountView(
    <RoomTab room={shown} isAdmin={isAdmin} providers={['youtube', 'soundcloud']} send={send} onAnswer={onAnswer} />,
  );
  unmount = view.unmount;
  return { send, onAnswer };
}
const control = (name: string) => document.querySelector<HTMLInputElement>(`[aria-label="${name}"]`)!;
const rowText = (id: string) => document.getElementById(id)?.textContent ?? '';

describe('RoomTab', () => {
  it('posts the whole settings with one change, shows "Saving…" meanwhile and hands the answer on', async () => {
    let settle: (answer: RoomActionAnswer) => void = () => {};
    const { send, onAnswer } = mount({}, true, () => new Promise((resolve) => (settle = resolve)));
    act(() => control('Allow duplicates').click());
    expect(send.mock.calls).toEqual([
      [{ intent: 'updateRoom', room: { settings: { ...NEW_ROOM_SETTINGS, allowDuplicates: true } } }],
    ]);
    expect(document.querySelector('[data-room-saving]')?.textContent).toBe('Saving…');
    const answered = { ...ROOM, settings: { ...ROOM.settings, allowDuplicates: true } };
    await act(async () => settle({ intent: 'updateRoom', room: answered }));
    expect(onAnswer).toHaveBeenCalledWith(answered);
    expect(document.querySelector('[data-room-saving]')).toBeNull();
  });

  describe('changes made while one is saving', () => {
    /** A room that answers each post only when the test says so. */
    function slowRoom() {
      const answers: ((answer: RoomActionAnswer) => void)[] = [];
      const mounted = mount({}, true, () => new Promise((resolve) => answers.push(resolve)));
      const answer = (answer: RoomActionAnswer) => act(async () => answers.shift()!(answer));
      return { ...mounted, answer };
    }
    const sentSettings = (send: ReturnType<typeof vi.fn>) =>
      send.mock.calls.map(([payload]) => (payload as { room: { settings?: object } }).room.settings);
    let toasts: string[] = [];
    const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail.message);
    beforeEach(() => {
      toasts = [];
      window.addEventListener(SHOW_TOAST_EVENT, onToast);
    });
    afterEach(() => window.removeEventListener(SHOW_TOAST_EVENT, onToast));

    it('shows each switch in its new state and sends the second change on top of the first', async () => {
      const { send, answer } = slowRoom();
      act(() => control('Allow duplicates').click());
      act(() => control('Playlist import').click());
      expect(control('Allow duplicates').checked).toBe(true);
      expect(control('Playlist import').checked).toBe(false);
      expect(send).toHaveBeenCalledTimes(1);
      await answer({ intent: 'updateRoom', room: { ...ROOM, settings: { ...ROOM.settings, allowDuplicates: true } } });
      expect(sentSettings(send)).toEqual([
        { ...NEW_ROOM_SETTINGS, allowDuplicates: true },
        { ...NEW_ROOM_SETTINGS, allowDuplicates: true, playlistImport: false },
      ]);
      expect(document.querySelector('[data-room-saving]')?.textContent).toBe('Saving…');
      await answer({
        intent: 'updateRoom',
        room: { ...ROOM, settings: { ...ROOM.settings, allowDuplicates: true, playlistImport: false } },
      });
      expect(send).toHaveBeenCalledTimes(2);
      expect(document.querySelector('[data-room-saving]')).toBeNull();
    });

    it('puts a refused switch back with the error, and still sends what was changed meanwhile', async () => {
      const { send, answer } = slowRoom();
      act(() => control('Allow duplicates').click());
      act(() => control('Remove after playing').click());
      await answer({ intent: 'updateRoom', error: 'Not allowed' });
      expect(toasts).toEqual(['Not allowed']);
      expect(control('Allow duplicates').checked).toBe(false);
      expect(control('Remove after playing').checked).toBe(true);
      expect(sentSettings(send)[1]).toEqual({ ...NEW_ROOM_SETTINGS, removeOnPlay: true });
      await answer({ intent: 'updateRoom', error: 'Not allowed' });
      expect(control('Remove after playing').checked).toBe(false);
    });
  });

  it('posts a mode change as the mode alone', () => {
    const { send } = mount({}, true);
    act(() =>
      [...document.querySelectorAll<HTMLButtonElement>('[role="radio"]')]
        .find((b) => b.textContent === 'Host')!
        .click(),
    );
    expect(send.mock.calls).toEqual([[{ intent: 'updateRoom', room: { mode: 'host' } }]]);
  });

  it('inverts "Only admins can skip"', () => {
    const { send } = mount({}, true);
    expect(control('Only admins can skip').checked).toBe(false);
    act(() => control('Only admins can skip').click());
    expect(send.mock.calls[0]![0]).toMatchObject({ room: { settings: { skipAllowed: false } } });
  });

  it('switches "Only admins can add" off once in a room without a password', () => {
    const { send } = mount(
      { hasPassword: false, settings: { ...NEW_ROOM_SETTINGS, onlyAdminAddPlaylistItems: true } },
      false,
    );
    expect(send.mock.calls).toEqual([
      [{ intent: 'updateRoom', room: { settings: { ...NEW_ROOM_SETTINGS, onlyAdminAddPlaylistItems: false } } }],
    ]);
    expect(control('Only admins can add').disabled).toBe(true);
    expect(rowText('setting-room-only-admin-add')).toContain(ROOM_TEXTS.needsPassword);
  });

  it('keeps a flagged room private, even for its admin', () => {
    mount({ flagged: true }, true);
    expect(control('Public room').disabled).toBe(true);
    expect(rowText('setting-room-public')).toContain(ROOM_TEXTS.flagged);
  });

  it('keeps the last enabled source on', () => {
    mount({ settings: { ...NEW_ROOM_SETTINGS, enabledSources: ['youtube'] } }, true);
    expect(control('Allow YouTube').disabled).toBe(true);
    expect(control('Allow SoundCloud').disabled).toBe(false);
  });

  it('locks every control of a room with a password for a guest, and offers the login', () => {
    mount({}, false);
    for (const name of [
      'Only admins can skip',
      'Vote to skip',
      'Remove after playing',
      'Allow duplicates',
      'Playlist import',
      'Public room',
      'Allow YouTube',
    ]) {
      expect(control(name).disabled, name).toBe(true);
    }
    expect(rowText('setting-room-admin')).toContain('Unlock room settings');
  });

  it('logs in with the password through "joinRoom" and shows its error below', async () => {
    const { send } = mount({}, false, async () => ({
      intent: 'joinRoom',
      error: 'Incorrect password. Please try again.',
    }));
    const field = control('Admin password');
    act(() => {
      field.value = 'secret';
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => void field.form!.requestSubmit());
    expect(send.mock.calls).toEqual([[{ intent: 'joinRoom', password: 'secret' }]]);
    expect(document.querySelector('#setting-room-admin [role="alert"]')?.textContent).toBe(
      'Incorrect password. Please try again.',
    );
  });
});
