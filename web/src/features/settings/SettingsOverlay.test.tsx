import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { RouterProvider } from '../../shared/router/components';
import { memoryHistory } from '../../shared/router/history';
import { createRouter } from '../../shared/router/router';
import type { RouteDefinition } from '../../shared/router/types';
import { mountView } from '../../test/dom';
import SettingsOverlay from './SettingsOverlay';
import { SEARCH_FIELD_ID } from './SettingsSearch';

const ORIGIN = 'http://localhost:3018';
const page = (path: string): RouteDefinition => ({
  id: path,
  path,
  dataEndpoint: path,
  module: async () => ({ default: () => null }),
});

async function mountOverlay(tab: Parameters<ReturnType<typeof useDesktopUiStore.getState>['openSettings']>[0]) {
  const router = createRouter({
    routes: ['/library', '/rooms/create'].map(page),
    history: memoryHistory(`${ORIGIN}/library`),
  });
  await router.start();
  useDesktopUiStore.getState().openSettings(tab);
  const view = mountView(
    <RouterProvider router={router}>
      <SettingsOverlay />
    </RouterProvider>,
  );
  unmount = view.unmount;
  return { router, view };
}

const key = (init: KeyboardEventInit, target: EventTarget = document.body) =>
  act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })));
const searchField = () => document.getElementById(SEARCH_FIELD_ID) as HTMLInputElement;
const typeSearch = (text: string) =>
  act(() => {
    searchField().value = text;
    searchField().dispatchEvent(new Event('input', { bubbles: true }));
  });
const breadcrumb = () => document.querySelector('[aria-label="Breadcrumb"] [aria-current="page"]')?.textContent;

let unmount = () => {};
beforeEach(() => {
  localStorage.clear();
  useDesktopUiStore.setState({ settingsModal: null, floatingRoom: null });
});
afterEach(() => unmount());

describe('SettingsOverlay', () => {
  it('falls back to "general" for the room tab without a room', async () => {
    await mountOverlay('room');
    expect(breadcrumb()).toBe('General');
    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Settings');
  });

  it('clears a search with the first Escape and closes with the next', async () => {
    await mountOverlay('appearance');
    typeSearch('dark');
    expect(document.getElementById('settings-search-results')?.textContent).toContain('Theme');
    await key({ key: 'Escape' }, searchField());
    expect(searchField().value).toBe('');
    expect(useDesktopUiStore.getState().settingsModal).toBe('appearance');
    await key({ key: 'Escape' });
    expect(useDesktopUiStore.getState().settingsModal).toBeNull();
  });

  it.each([
    ['"/"', { key: '/' }],
    ['Ctrl+F', { key: 'f', ctrlKey: true }],
  ])('focuses the search on %s outside a text field', async (_label, init) => {
    await mountOverlay('general');
    searchField().blur();
    await key(init);
    expect(document.activeElement).toBe(searchField());
  });

  it('leaves "/" to a text field that has the focus', async () => {
    await mountOverlay('general');
    const name = document.getElementById('settings-display-name-field') as HTMLInputElement;
    name.focus();
    const event = new KeyboardEvent('keydown', { key: '/', bubbles: true, cancelable: true });
    act(() => void name.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(false);
    expect(document.activeElement).toBe(name);
  });

  it('opens a found setting: its tab, then the setting in focus', async () => {
    await mountOverlay('general');
    typeSearch('dark');
    await key({ key: 'Enter' }, searchField());
    expect(breadcrumb()).toBe('Appearance');
    await vi.waitFor(() => expect(document.activeElement?.id).toBe('setting-theme'), { timeout: 2_000 });
  });

  it('moves the selection with the arrows, wrapping at both ends', async () => {
    await mountOverlay('general');
    typeSearch('show');
    const options = () => [...document.querySelectorAll('[role="option"]')];
    const selected = () => options().findIndex((option) => option.getAttribute('aria-selected') === 'true');
    expect(selected()).toBe(0);
    await key({ key: 'ArrowUp' }, searchField());
    expect(selected()).toBe(options().length - 1);
    await key({ key: 'ArrowDown' }, searchField());
    expect(selected()).toBe(0);
  });

  it('reads "No settings found" when nothing matches', async () => {
    await mountOverlay('general');
    typeSearch('zebra');
    expect(document.body.textContent).toContain('No settings found');
  });

  it("closes when the page's path changes", async () => {
    const { router } = await mountOverlay('playback');
    await act(async () => {
      await router.navigate('/rooms/create');
    });
    expect(useDesktopUiStore.getState().settingsModal).toBeNull();
  });

  it.each([
    ['pressed and released on the backdrop', 'backdrop', 'backdrop', null],
    ['pressed in the dialog, released on the backdrop', 'dialog', 'backdrop', 'general'],
  ])('%s', async (_label, down, up, expected) => {
    await mountOverlay('general');
    const backdrop = document.querySelector('[data-settings-backdrop]')!;
    const at = (where: string) => (where === 'backdrop' ? backdrop : document.querySelector('[role="dialog"]')!);
    act(() => {
      at(down).dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      at(up).dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
    });
    expect(useDesktopUiStore.getState().settingsModal).toBe(expected);
  });
});

describe('SettingsOverlay and the layers inside it', () => {
  it('leaves an Escape that a layer inside took for itself', async () => {
    await mountOverlay('general');
    const layer = document.createElement('div');
    layer.addEventListener('keydown', (event) => {
      event.preventDefault();
      event.stopPropagation();
    });
    document.querySelector('[role="dialog"]')!.append(layer);
    await key({ key: 'Escape' }, layer);
    expect(useDesktopUiStore.getState().settingsModal).toBe('general');
  });
});
