import { afterEach, describe, expect, it, vi } from 'vitest';
import type { LibraryRoom } from '../../shared/storage/stores';
import { createDesktopUiStore } from '../../shared/ui/desktopUi';
import type { ShellCommand } from '../../shared/desktop/pageCommands';
import { goToRoom, runShellCommand, type ShellContext } from './shellCommands';

const jazz = { id: 'jazz', name: 'Jazz', roomType: 'MUSIC' as const };
const visited = (id: string, visitedAt: number): LibraryRoom => ({
  id,
  name: id,
  roomType: 'MUSIC',
  visitedAt,
  favourite: false,
  admin: false,
});

function context(overrides: Partial<ShellContext> = {}) {
  const store = createDesktopUiStore();
  const navigate = vi.fn();
  const go = vi.fn();
  const toggleFavourite = vi.fn();
  const ctx: ShellContext = {
    pathname: '/library',
    search: '',
    openRoom: null,
    activeRoomId: null,
    rooms: [],
    ui: store.getState(),
    navigate,
    go,
    toggleFavourite,
    doc: document,
    ...overrides,
  };
  return { ctx, store, navigate, go, toggleFavourite };
}

afterEach(() => {
  document.body.replaceChildren();
});

describe('runShellCommand navigation', () => {
  it.each<{ name: string; command: ShellCommand; ctx: Partial<ShellContext>; to: unknown[] | null }>([
    { name: 'resume with nothing goes to Discover', command: 'resume', ctx: {}, to: ['/library?tab=discover'] },
    {
      name: 'resume goes to the latest visited room',
      command: 'resume',
      ctx: { rooms: [visited('a', 1), visited('b c', 2)] },
      to: ['/b%20c'],
    },
    {
      name: 'resume stays in the open room',
      command: 'resume',
      ctx: { pathname: '/jazz/chat', openRoom: jazz },
      to: null,
    },
    { name: 'library', command: 'library', ctx: {}, to: ['/library'] },
    { name: 'create', command: 'create', ctx: {}, to: ['/rooms/create'] },
    { name: 'generate', command: 'generate', ctx: {}, to: ['/rooms/create?ai=1'] },
    { name: 'add in a room', command: 'add', ctx: { pathname: '/jazz', openRoom: jazz }, to: ['/jazz/add'] },
    { name: 'add without a room', command: 'add', ctx: {}, to: null },
    {
      name: 'settings in a room',
      command: 'settings',
      ctx: { pathname: '/jazz', openRoom: jazz },
      to: ['/jazz/settings?tab=general'],
    },
    {
      name: 'room settings in a room',
      command: 'room-settings',
      ctx: { pathname: '/jazz', openRoom: jazz },
      to: ['/jazz/settings'],
    },
    {
      name: 'about in a room',
      command: 'about',
      ctx: { pathname: '/jazz', openRoom: jazz },
      to: ['/jazz/settings?tab=about'],
    },
    {
      name: 'search from the chat returns to the room',
      command: 'search',
      ctx: { pathname: '/jazz/chat', search: '?x=1', openRoom: jazz },
      to: ['/jazz?x=1', { replace: true }],
    },
    {
      name: 'search from the people panel returns to the room',
      command: 'search',
      ctx: { pathname: '/jazz/people/add', openRoom: jazz },
      to: ['/jazz', { replace: true }],
    },
    {
      name: 'search on the room itself stays',
      command: 'search',
      ctx: { pathname: '/jazz', openRoom: jazz },
      to: null,
    },
    {
      name: 'search with no field goes to Discover',
      command: 'search',
      ctx: { pathname: '/rooms/create' },
      to: ['/library?tab=discover'],
    },
  ])('$name', ({ command, ctx, to }) => {
    const { ctx: full, navigate } = context(ctx);
    runShellCommand(command, full);
    if (to === null) expect(navigate).not.toHaveBeenCalled();
    else expect(navigate).toHaveBeenCalledWith(...to);
  });

  it('moves through the history', () => {
    const { ctx, go } = context();
    runShellCommand('back', ctx);
    runShellCommand('forward', ctx);
    expect(go.mock.calls).toEqual([[-1], [1]]);
  });

  it('does not go to the room already shown', () => {
    const { ctx, navigate } = context({ pathname: '/jazz', openRoom: jazz });
    goToRoom(ctx, '/jazz');
    goToRoom(ctx, '/blues');
    expect(navigate.mock.calls).toEqual([['/blues']]);
  });
});

describe('runShellCommand state', () => {
  it('sets the resume wish only when there is a room to resume', () => {
    const empty = context();
    runShellCommand('resume', empty.ctx);
    expect(empty.store.getState().resumePlayback).toBe(false);
    const known = context({ rooms: [visited('a', 1)] });
    runShellCommand('resume', known.ctx);
    expect(known.store.getState().resumePlayback).toBe(true);
    known.store.getState().clearResume();
  });

  it.each<{ name: string; command: ShellCommand; ctx: Partial<ShellContext>; floating?: boolean; modal: string }>([
    { name: 'settings', command: 'settings', ctx: {}, modal: 'general' },
    { name: 'about', command: 'about', ctx: {}, modal: 'about' },
    { name: 'room settings with no room fall back', command: 'room-settings', ctx: {}, modal: 'general' },
    {
      name: 'room settings with an active room',
      command: 'room-settings',
      ctx: { activeRoomId: 'jazz' },
      modal: 'room',
    },
    { name: 'room settings with a floating room', command: 'room-settings', ctx: {}, floating: true, modal: 'room' },
  ])('opens the overlay: $name', ({ command, ctx, floating, modal }) => {
    const { ctx: full, store } = context(ctx);
    if (floating) {
      store.getState().setFloatingRoom({ id: 'jazz', name: 'Jazz' });
      full.ui = store.getState();
    }
    runShellCommand(command, full);
    expect(store.getState().settingsModal).toBe(modal);
  });

  it('toggles the panels and forgets the floating room', () => {
    const { ctx, store } = context();
    store.getState().setFloatingRoom({ id: 'jazz', name: 'Jazz' });
    runShellCommand('sidebar', ctx);
    runShellCommand('inspector', ctx);
    runShellCommand('floating-closed', ctx);
    expect(store.getState()).toMatchObject({ sidebarOpen: false, inspectorOpen: false, floatingRoom: null });
  });

  it('asks for the queue filter in a room', () => {
    const { ctx, store } = context({ pathname: '/jazz/chat', openRoom: jazz });
    runShellCommand('search', ctx);
    expect(store.getState().queueSearchNonce).toBe(1);
  });

  it('toggles the open room as a favourite', () => {
    const { ctx, toggleFavourite } = context({ pathname: '/jazz', openRoom: jazz });
    runShellCommand('favourite', ctx);
    expect(toggleFavourite).toHaveBeenCalledWith(jazz);
  });

  it.each([
    ['the add field before the room', 'search', 'desktop-add-field', { pathname: '/jazz', openRoom: jazz }],
    ['the library search field', 'search', 'desktop-search', {}],
    ['the add field for add', 'add', 'desktop-add-field', { pathname: '/jazz', openRoom: jazz }],
  ] as const)('focuses and selects %s', (_name, command, id, overrides) => {
    const field = document.createElement('input');
    field.id = id;
    field.value = 'some text';
    document.body.append(field);
    const { ctx, navigate, store } = context(overrides);
    runShellCommand(command, ctx);
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 9]);
    expect(navigate).not.toHaveBeenCalled();
    expect(store.getState().queueSearchNonce).toBe(0);
  });
});
