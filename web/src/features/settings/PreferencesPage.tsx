import { useLocation, useNavigate, useRouteData } from '../../shared/router/components';
import type { PreferencesData } from './preferencesData';
import { useCurrentRoom } from './currentRoom';
import { SettingsView, type SettingsRoom } from './SettingsView';
import { resolveTab, type SettingsTab } from '../../shared/ui/settingsTabs';

/** "/preferences": the settings as a page; the query names the tab, and the room for its tab. */
export default function PreferencesPage() {
  const data = useRouteData<PreferencesData | undefined>();
  const location = useLocation();
  const navigate = useNavigate();
  const current = useCurrentRoom();
  const loadedRoom = data?.room ?? null;
  const room: SettingsRoom | null = loadedRoom ? { id: loadedRoom.id, name: loadedRoom.name, data } : current;
  const tab = resolveTab(new URLSearchParams(location.search).get('tab'), { roomName: room?.name ?? null });
  const onTab = (next: SettingsTab) => {
    const query = next === 'room' && room ? `tab=room&room=${encodeURIComponent(room.id)}` : `tab=${next}`;
    void navigate(`/preferences?${query}`, { replace: true });
  };
  return (
    <main class="settings-surface flex h-full min-h-0" data-page="Settings">
      <SettingsView tab={tab} onTab={onTab} onClose={() => void navigate('/library', { replace: true })} room={room} />
    </main>
  );
}
