import { render } from 'preact';
import * as v from 'valibot';
import { Room, type PlaylistItem } from '../../shared/api/records';
import { usePlaybackStore } from '../../features/playback/store';
import { useRoomStore } from '../../features/room/stores';
import { itemRecord, roomRecord } from '../../test/service';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { RouterProvider } from '../../shared/router/components';
import { memoryHistory } from '../../shared/router/history';
import { createRouter } from '../../shared/router/router';
import type { RouteDefinition } from '../../shared/router/types';
import { useRoomLibraryStore } from '../../shared/storage/stores';
import { mountView } from '../../test/dom';
import DesktopShell from './DesktopShell';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { sendPageCommand } from '../../shared/desktop/pageCommands';

const ORIGIN = 'http://localhost:3018';

const page = (path: string): RouteDefinition => ({
  id: path,
  path,
  dataEndpoint: path,
  module: async () => ({ default: () => null }),
});
const ROUTES = ['/library', '/rooms/create', '/preferences', '/:id/*'].map(page);

async function mountShell(address: string) {
  const router = createRouter({ routes: ROUTES, history: memoryHistory(ORIGIN + address) });
  await router.start();
  const view = mountView(
    <RouterProvider router={router}>
      <DesktopShell>page</DesktopShell>
    </RouterProvider>,
  );
  const shown = () => {
    const url = new URL(router.getSnapshot().url || ORIGIN + address);
    return url.pathname + url.search;
  };
  return { view, router, shown };
}

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

let unmount = () => {};
beforeEach(() => {
  localStorage.clear();
  useRoomLibraryStore.setState({ rooms: [] });
});
afterEach(() => unmount());

describe('DesktopShell', () => {
  it.each([
    ['/library?tab=recent', 'Recent Rooms'],
    ['/library', 'Discover'],
    ['/rooms/create', 'New Room · Quib'],
    ['/preferences', 'Settings'],
    ['/nowhere', 'Quib'],
  ])('titles %s as %s', async (address, title) => {
    const shell = await mountShell(address);
    unmount = shell.view.unmount;
    await settle();
    expect(document.title).toBe(title);
  });

  it('follows page commands to rooms and pages', async () => {
    const shell = await mountShell('/library');
    unmount = shell.view.unmount;
    await act(async () => sendPageCommand('room:r2'));
    await settle();
    expect(shell.shown()).toBe('/r2');
    await act(async () => sendPageCommand('resume'));
    await settle();
    expect(shell.shown()).toBe('/library?tab=discover');
    await act(async () => sendPageCommand('generate'));
    await settle();
    expect(shell.shown()).toBe('/rooms/create?ai=1');
  });

  it('focuses the library search on Ctrl+F and counts the library in the sidebar', async () => {
    useRoomLibraryStore.setState({
      rooms: [
        { id: 'a', name: 'Jazz Cellar', roomType: 'MUSIC', visitedAt: 5, favourite: true, admin: false },
        { id: 'b', name: 'Movie Night', roomType: 'WATCH', visitedAt: 3, favourite: false, admin: true },
      ],
    });
    const shell = await mountShell('/library?tab=recent');
    unmount = shell.view.unmount;
    await settle();
    const field = shell.view.container.querySelector<HTMLInputElement>('#desktop-search');
    expect(field?.placeholder).toBe('Filter rooms');
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true }));
    });
    expect(document.activeElement).toBe(field);
    const counts = [...shell.view.container.querySelectorAll('nav[aria-label="Library"] a')].map(
      (link) => link.textContent,
    );
    expect(counts).toEqual(['Discover', 'Recent Rooms2', 'Favourite Rooms1', 'My Rooms1', 'New Room']);
    expect(shell.view.container.querySelector('ul[aria-label="Favourite rooms"]')?.textContent).toBe('Jazz Cellar');
  });

  it('hides the sidebar on the sidebar command and says where favourites go', async () => {
    const shell = await mountShell('/library');
    unmount = shell.view.unmount;
    expect(shell.view.text()).toContain('Favourite rooms appear here.');
    await act(async () => sendPageCommand('sidebar'));
    expect(shell.view.container.querySelector('aside')).toBeNull();
    await act(async () => sendPageCommand('sidebar'));
  });

  it.each([
    ['plays off its page with nothing playing', null, false, 'Return to room'],
    ['plays off its page', 'Song A', false, 'Song A'],
    ['plays in the floating window', 'Song A', true, 'Playing in the floating player'],
  ])('labels the card back to a room that %s', async (_label, title, floating, text) => {
    useRoomStore.setState({ room: v.parse(Room, roomRecord('den', { name: 'Den' })) });
    usePlaybackStore.setState({ currentPlaylistItem: title ? ({ ...itemRecord('i1'), title } as PlaylistItem) : null });
    useDesktopUiStore.getState().setFloatingRoom(floating ? { id: 'den', name: 'Den' } : null);
    const shell = await mountShell('/rooms/create');
    unmount = () => {
      shell.view.unmount();
      useRoomStore.getState().reset();
      usePlaybackStore.setState({ currentPlaylistItem: null });
      useDesktopUiStore.getState().setFloatingRoom(null);
    };
    expect(shell.view.container.querySelector('[data-room-card="den"]')?.textContent).toBe(`Den${text}`);
  });

  it('draws a stored layout in its first paint', async () => {
    localStorage.setItem('quib-desktop-ui', JSON.stringify({ sidebarOpen: false, inspectorOpen: true }));
    useDesktopUiStore.setState({ hydrated: false, sidebarOpen: true });
    const router = createRouter({ routes: ROUTES, history: memoryHistory(ORIGIN + '/library') });
    await router.start();
    const container = document.createElement('div');
    document.body.append(container);
    unmount = () => {
      act(() => render(null, container));
      container.remove();
    };
    // Rendered without flushing effects: what the first paint shows.
    render(
      <RouterProvider router={router}>
        <DesktopShell>page</DesktopShell>
      </RouterProvider>,
      container,
    );
    expect(container.querySelector('[data-shell-frame]')).not.toBeNull();
    expect(container.querySelector('aside')).toBeNull();
    act(() => useDesktopUiStore.getState().setSidebarOpen(true));
  });
});
