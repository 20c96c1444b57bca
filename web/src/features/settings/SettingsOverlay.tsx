import { useEffect, useRef } from 'preact/hooks';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { useLocation } from '../../shared/router/components';
import { useCurrentRoom } from './currentRoom';
import { SettingsDialog } from './SettingsDialog';
import { resolveTab } from '../../shared/ui/settingsTabs';

/** The settings over whatever page is shown while `settingsModal` is set; a change of path closes them. */
export default function SettingsOverlay() {
  const requested = useDesktopUiStore((s) => s.settingsModal);
  const openSettings = useDesktopUiStore((s) => s.openSettings);
  const room = useCurrentRoom();
  const { pathname } = useLocation();
  const openedAt = useRef(pathname);
  useEffect(() => {
    if (pathname !== openedAt.current) openSettings(null);
  }, [pathname, openSettings]);
  if (requested === null) return null;
  const tab = resolveTab(requested, { roomName: room?.name ?? null });
  return (
    <SettingsDialog tab={tab} onTab={(next) => openSettings(next)} onClose={() => openSettings(null)} room={room} />
  );
}
