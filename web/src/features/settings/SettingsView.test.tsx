import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as v from 'valibot';
import { Room } from '../../shared/api/records';
import { RemoteControlProvider } from '../remote/RemoteControlProvider';
import { useRoomStore } from '../room/stores';
import { RouterProvider } from '../../shared/router/components';
import { memoryHistory } from '../../shared/router/history';
import { createRouter } from '../../shared/router/router';
import type { RouteDefinition } from '../../shared/router/types';
import { installDesktop, removeDesktop } from '../../test/desktop';
import { mountView } from '../../test/dom';
import { roomRecord } from '../../test/service';
import { SETTINGS_INDEX } from './settingsIndex';
import { SettingsView } from './SettingsView';
import { SETTINGS_TABS } from '../../shared/ui/settingsTabs';

const ORIGIN = 'http://localhost:3018';
const ROOM = v.parse(Room, roomRecord('den', { name: 'Den', hasPassword: false }));
const NATIVE = { defaultPlayer: true, openAtLogin: false, mediaKeysTrusted: true, trayIcon: true };

let unmount = () => {};
beforeEach(() => {
  installDesktop({
    platform: 'Linux x86_64',
    version: '1.0.0',
    settings: async () => NATIVE,
    updateSettings: async () => NATIVE,
    updateState: () => null,
    checkUpdate: async () => null,
    installUpdate: async () => null,
  });
  useRoomStore.getState().setRoom(ROOM);
});
afterEach(() => {
  unmount();
  removeDesktop();
  useRoomStore.getState().reset();
});

async function mountSettings(tab: (typeof SETTINGS_TABS)[number], reveal: string | null = null) {
  const page: RouteDefinition = {
    id: '/library',
    path: '/library',
    dataEndpoint: '/library',
    module: async () => ({ default: () => null }),
  };
  const router = createRouter({ routes: [page], history: memoryHistory(`${ORIGIN}/library`) });
  await router.start();
  unmount = mountView(
    <RouterProvider router={router}>
      <RemoteControlProvider initial={undefined}>
        <SettingsView
          tab={tab}
          onTab={() => {}}
          onClose={() => {}}
          room={{ id: ROOM.id, name: ROOM.name, providers: ['youtube', 'soundcloud'] }}
          reveal={reveal}
        />
      </RemoteControlProvider>
    </RouterProvider>,
  ).unmount;
}

describe('SettingsView', () => {
  // The search jumps to these ids: an entry whose element its tab does not render would go nowhere.
  it.each(SETTINGS_TABS.filter((tab) => SETTINGS_INDEX.some((entry) => entry.tab === tab)))(
    'renders the element of every index entry on the %s tab',
    async (tab) => {
      await mountSettings(tab);
      const ids = SETTINGS_INDEX.filter((entry) => entry.tab === tab).map((entry) => entry.id);
      await vi.waitFor(() => expect(ids.filter((id) => !document.getElementById(id))).toEqual([]), { timeout: 2_000 });
    },
  );

  // "Log In as Admin…" opens the room's settings at "#setting-room-admin": the block sits below
  // every switch, so the settings must bring it to the user.
  it.each([
    { name: 'a setting of the index is focused', reveal: 'setting-room-admin', focused: 'setting-room-admin' },
    { name: 'any other element is left alone', reveal: 'settings-display-name-field', focused: null },
  ])('a fragment naming an element: $name', async ({ reveal, focused }) => {
    await mountSettings('room', reveal);
    await vi.waitFor(() => expect(document.getElementById('setting-room-admin')).not.toBeNull(), { timeout: 2_000 });
    if (focused) await vi.waitFor(() => expect(document.activeElement?.id).toBe(focused), { timeout: 2_000 });
    else expect(document.activeElement).toBe(document.body);
  });
});
