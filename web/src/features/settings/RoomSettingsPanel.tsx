import type { Source } from '../../shared/api/records';
import { useRoomStore } from '../room/stores';
import { useLocation, useNavigate } from '../../shared/router/components';
import { roomPath } from '../../shared/storage/reminder';
import { SettingsDialog } from './SettingsDialog';
import { resolveTab, type SettingsTab } from '../../shared/ui/settingsTabs';

function fragmentId(hash: string): string | null {
  try {
    return decodeURIComponent(hash.replace(/^#/, '')) || null;
  } catch {
    return null;
  }
}

/**
 * The room's settings route ("settings", "settings/device"): the settings over the room page, on
 * the room's tab unless the query names another; "settings/device" opens on "general". A fragment
 * naming a setting ("#setting-room-admin") brings that setting into view.
 */
export default function RoomSettingsPanel({ panel, providers }: { panel: string; providers: readonly Source[] }) {
  const room = useRoomStore((s) => s.room);
  const location = useLocation();
  const navigate = useNavigate();
  if (!room) return null;
  const base = roomPath(room.id);
  const requested =
    new URLSearchParams(location.search).get('tab') ?? (panel === 'settings/device' ? 'general' : 'room');
  const tab = resolveTab(requested, { roomName: room.name });
  const settingsPath = location.pathname.replace(/\/+$/, '');
  const onTab = (next: SettingsTab) =>
    void navigate(next === 'room' ? settingsPath : `${settingsPath}?tab=${next}`, { replace: true });
  // Back to the room, keeping an open chat or people panel.
  const onClose = () => void navigate(settingsPath.slice(0, settingsPath.length - `/${panel}`.length) || base);
  const reveal = fragmentId(location.hash);
  return (
    <SettingsDialog
      tab={tab}
      onTab={onTab}
      onClose={onClose}
      room={{ id: room.id, name: room.name, providers }}
      reveal={reveal}
    />
  );
}
