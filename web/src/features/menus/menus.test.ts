import { afterEach, describe, expect, it, vi } from 'vitest';
import { showMenu, type MenuItem } from '../../shared/desktop/nativeMenu';
import type { PlaylistItem } from '../../shared/api/records';
import { clipboardFixture } from '../../test/clipboard';
import { installDesktop, removeDesktop } from '../../test/desktop';
import { queueRowItems, queueRowMenuHandler, runQueueRowChoice, type QueueRowMenuState } from './queueMenu';
import {
  moreRoomItems,
  runRoomMenuChoice,
  shareRoomExtras,
  type MoreMenuState,
  type RoomMenuActions,
} from '../room/roomMenus';
import { runSettingsChoice, settingsMenuItems } from '../../shell/frame/settingsMenu';

const labels = (items: MenuItem[]) =>
  items.map((item) => (item.type === 'separator' ? '---' : `${item.label} [${item.id ?? ''}]`));

function installMenu(menu: (items: MenuItem[], at: unknown) => Promise<unknown>) {
  const spy = vi.fn(menu);
  installDesktop({ menu: spy });
  return spy;
}

afterEach(() => {
  removeDesktop();
  document.body.innerHTML = '';
});

describe('showMenu', () => {
  function anchor(rect: { left: number; top: number; bottom: number }) {
    const element = document.createElement('button');
    element.getBoundingClientRect = () => ({
      ...rect,
      right: rect.left + 10,
      width: 10,
      height: rect.bottom - rect.top,
      x: rect.left,
      y: rect.top,
      toJSON: () => ({}),
    });
    return element;
  }

  it.each([
    ['an element: below its left edge', anchor({ left: 40, top: 10, bottom: 42 }), { x: 40, y: 46 }],
    ['a point', { x: 3.5, y: 9 }, { x: 3.5, y: 9 }],
    ['none: at the pointer', undefined, null],
    ['null: at the pointer', null, null],
  ])('places the menu at %s', async (_name, at, expected) => {
    const menu = installMenu(() => Promise.resolve(null));
    await showMenu([{ id: 'a', label: 'A' }], at);
    expect(menu).toHaveBeenCalledWith([{ id: 'a', label: 'A' }], expected);
  });

  it.each([
    ['the chosen id', () => Promise.resolve('copy'), 'copy'],
    ['null when nothing was chosen', () => Promise.resolve(null), null],
    ['null for an answer that is not an id', () => Promise.resolve(7), null],
    ['null when the call fails', () => Promise.reject(new Error('A menu is already open')), null],
  ])('answers %s', async (_name, answer, expected) => {
    installMenu(answer);
    await expect(showMenu([{ id: 'copy' }])).resolves.toBe(expected);
  });

  it('answers null without a bridge', async () => {
    await expect(showMenu([{ id: 'copy' }])).resolves.toBeNull();
  });
});

describe('the header menus', () => {
  const room = (roomType: string, hasPassword: boolean) => ({ roomType, hasPassword });

  it.each<[string, MoreMenuState, string[]]>([
    [
      'a guest of a music room with a password, inspector open',
      { room: room('MUSIC', true), isAdmin: false, inspectorOpen: true },
      [
        'Room Settings… [settings]',
        'Log In as Admin… [admin]',
        '---',
        'Add song… [add]',
        'Party mode [party]',
        '---',
        'Hide Inspector [inspector]',
        'Open in Browser [browser]',
      ],
    ],
    [
      'a guest of a watch room without a password, inspector closed',
      { room: room('WATCH', false), isAdmin: false, inspectorOpen: false },
      [
        'Room Settings… [settings]',
        'Set Admin Password… [admin]',
        '---',
        'Add video… [add]',
        'Cinema mode [party]',
        '---',
        'Show Inspector [inspector]',
        'Open in Browser [browser]',
      ],
    ],
    [
      'the admin of a music room',
      { room: room('MUSIC', true), isAdmin: true, inspectorOpen: true },
      [
        'Room Settings… [settings]',
        '---',
        'Add song… [add]',
        'Party mode [party]',
        '---',
        'Hide Inspector [inspector]',
        'Open in Browser [browser]',
      ],
    ],
  ])('"More room actions" for %s', (_name, state, expected) => {
    expect(labels(moreRoomItems(state))).toEqual(expected);
  });

  it('gives the more menu its shortcuts', () => {
    const accelerators = Object.fromEntries(
      moreRoomItems({ room: room('MUSIC', false), isAdmin: false, inspectorOpen: true })
        .filter((item) => item.accelerator)
        .map((item) => [item.id, item.accelerator]),
    );
    expect(accelerators).toEqual({ settings: 'Shift+CmdOrCtrl+,', add: 'CmdOrCtrl+K', inspector: 'Alt+CmdOrCtrl+0' });
  });

  it.each([
    ['MUSIC', 'Party mode'],
    ['WATCH', 'Cinema mode'],
  ])('"Share Room" of a %s room adds the QR code page and %s', (roomType, party) => {
    expect(labels(shareRoomExtras({ roomType }))).toEqual(['---', 'QR Code & Embed… [page]', `${party} [party]`]);
  });

  function recordingActions() {
    const done: string[] = [];
    const actions: RoomMenuActions = {
      navigate: (to) => done.push(`navigate ${to}`),
      command: (text) => done.push(`command ${text}`),
      toggleInspector: () => done.push('toggle inspector'),
      openInBrowser: (url) => done.push(`browser ${url}`),
    };
    return { done, actions };
  }

  it.each([
    ['page', 'navigate /r%201/share'],
    ['party', 'navigate /r%201?view=party'],
    ['settings', 'command room-settings'],
    ['admin', 'navigate /r%201/settings#setting-room-admin'],
    ['add', 'navigate /r%201/add'],
    ['inspector', 'toggle inspector'],
    ['browser', 'browser https://quib.app/r%201'],
  ])('the choice "%s" does: %s', (id, expected) => {
    const { done, actions } = recordingActions();
    runRoomMenuChoice(id, 'r 1', 'https://quib.app/r%201', actions);
    expect(done).toEqual([expected]);
  });

  it.each([null, 'copy', 'share', 'unknown'])('the choice %s does nothing here', (id) => {
    const { done, actions } = recordingActions();
    runRoomMenuChoice(id, 'r1', 'https://quib.app/r1', actions);
    expect(done).toEqual([]);
  });
});

describe('the queue row menu', () => {
  const youtube = { name: 'YouTube', url: 'https://www.youtube.com/watch?v=aaaaaaaaaaa' };

  it.each<[string, QueueRowMenuState, string[]]>([
    [
      'a guest, a provider page',
      { canVote: true, isAdmin: false, link: youtube },
      ['Vote Up [vote]', '---', 'Open in YouTube [open]', 'Copy YouTube Link [copy]'],
    ],
    ['a guest, no provider page', { canVote: true, isAdmin: false, link: null }, ['Vote Up [vote]', '---']],
    [
      'an admin, a SoundCloud page',
      { canVote: true, isAdmin: true, link: { name: 'SoundCloud', url: 'https://soundcloud.com/a/b' } },
      [
        'Vote Up [vote]',
        '---',
        'Open in SoundCloud [open]',
        'Copy SoundCloud Link [copy]',
        '---',
        'Remove from Queue [remove]',
      ],
    ],
    [
      'an admin, no provider page',
      { canVote: false, isAdmin: true, link: null },
      ['Vote Up [vote]', '---', '---', 'Remove from Queue [remove]'],
    ],
  ])('for %s', (_name, state, expected) => {
    expect(labels(queueRowItems(state))).toEqual(expected);
  });

  it.each([true, false])('"Vote Up" is enabled exactly when the user may vote (%s)', (canVote) => {
    expect(queueRowItems({ canVote, isAdmin: false, link: null })[0]!.enabled).toBe(canVote);
  });

  const everything: QueueRowMenuState = { canVote: true, isAdmin: true, link: youtube };
  it.each<[string | null, QueueRowMenuState, string[]]>([
    ['vote', everything, ['vote']],
    ['remove', everything, ['remove']],
    ['open', everything, [`browser ${youtube.url}`]],
    ['copy', everything, [`copy ${youtube.url}`]],
    [null, everything, []],
    // Entries the menu did not offer: a stale or forged answer changes nothing.
    ['vote', { ...everything, canVote: false }, []],
    ['remove', { ...everything, isAdmin: false }, []],
    ['open', { ...everything, link: null }, []],
    ['copy', { ...everything, link: null }, []],
  ])('the choice %s does what it offered', (id, state, expected) => {
    const done: string[] = [];
    runQueueRowChoice(id, state, {
      vote: () => done.push('vote'),
      remove: () => done.push('remove'),
      openInBrowser: (url) => done.push(`browser ${url}`),
      copyLink: (url) => done.push(`copy ${url}`),
    });
    expect(done).toEqual(expected);
  });
});

describe('copying from a queue row', () => {
  const fixture = clipboardFixture();
  const item = { id: 'i1', sourceType: 'youtube', sourceId: 'aaaaaaaaaaa' } as PlaylistItem;

  it.each([
    ['the copy succeeds', () => Promise.resolve(), { message: 'Link copied', type: 'success' }],
    [
      'the clipboard refuses',
      () => Promise.reject(new Error('NotAllowedError')),
      { message: 'Could not copy. Try again.', type: 'error' },
    ],
  ])('says how it went when %s', async (_name, write, toast) => {
    installMenu(async () => 'copy');
    fixture.writeText.mockImplementation(write);
    queueRowMenuHandler(false)(item, new MouseEvent('contextmenu', { cancelable: true }));
    await vi.waitFor(() => expect(fixture.toasts).toEqual([toast]));
    expect(fixture.writeText).toHaveBeenCalledWith('https://www.youtube.com/watch?v=aaaaaaaaaaa');
  });
});

describe('the sidebar settings menu', () => {
  it('offers the room settings only with a room, and the current theme checked', () => {
    const items = settingsMenuItems('Late Night', 'dark');
    expect(labels(items)).toEqual([
      'Settings… [settings]',
      'Settings for Late Night… [room]',
      '---',
      'Appearance []',
      '---',
      'Quib Help [help]',
    ]);
    expect(items.map((item) => item.accelerator ?? null)).toEqual([
      'CmdOrCtrl+,',
      'Shift+CmdOrCtrl+,',
      null,
      null,
      null,
      null,
    ]);
    expect(items[3]!.submenu).toEqual([
      { type: 'radio', id: 'theme:auto', label: 'Auto', checked: false },
      { type: 'radio', id: 'theme:light', label: 'Light', checked: false },
      { type: 'radio', id: 'theme:dark', label: 'Dark', checked: true },
    ]);
    expect(labels(settingsMenuItems(null, 'auto'))).toEqual([
      'Settings… [settings]',
      '---',
      'Appearance []',
      '---',
      'Quib Help [help]',
    ]);
  });

  it.each([
    ['settings', 'command settings'],
    ['room', 'command room-settings'],
    ['theme:auto', 'theme auto'],
    ['theme:light', 'theme light'],
    ['theme:dark', 'theme dark'],
    ['help', 'help'],
    ['theme:sepia', null],
    [null, null],
  ])('the choice %s does: %s', (id, expected) => {
    const done: string[] = [];
    runSettingsChoice(id, {
      command: (text) => done.push(`command ${text}`),
      setTheme: (theme) => done.push(`theme ${theme}`),
      openHelp: () => done.push('help'),
    });
    expect(done).toEqual(expected ? [expected] : []);
  });
});
