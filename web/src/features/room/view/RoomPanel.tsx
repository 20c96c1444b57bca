import { lazy, Suspense } from 'preact/compat';
import { DesktopAddPage } from '../../add/DesktopAddPage';
import { DeviceSelector } from '../../cast/DeviceSelector';
import { useRoomStore } from '../stores';
import { RemoteDialog } from '../../remote/RemotePairing';
import { useNavigate, useRouteData } from '../../../shared/router/components';
import { roomMenuPaths } from '../roomMenus';
import type { RoomRouteData } from '../openRoom';
import { roomPath } from '../../../shared/storage/reminder';

const RoomSettingsPanel = lazy(() => import('../../settings/RoomSettingsPanel'));
const SharePanel = lazy(() => import('../../share/SharePanel'));

/** A panel of the room view ("add", "settings", "share", …). */
export default function RoomPanel({ panel }: { panel: string }) {
  const room = useRoomStore((s) => s.room);
  const data = useRouteData<RoomRouteData | undefined>();
  const navigate = useNavigate();
  if (panel === 'add' && room) return <DesktopAddPage room={room} providers={data?.providers ?? []} />;
  const backToRoom = () => room && void navigate(roomPath(room.id));
  if (panel === 'remote' && room) return <RemoteDialog onClose={backToRoom} />;
  if (panel === 'cast' && room) return <DeviceSelector onClose={backToRoom} />;
  if ((panel === 'settings' || panel === 'settings/device') && room) {
    return (
      <Suspense fallback={null}>
        <RoomSettingsPanel panel={panel} providers={data?.providers ?? []} />
      </Suspense>
    );
  }
  if ((panel === 'share' || panel === 'share/embed') && room) {
    return (
      <Suspense fallback={null}>
        <SharePanel
          room={room}
          part={panel === 'share' ? 'link' : 'embed'}
          onClose={backToRoom}
          onPresent={() => void navigate(roomMenuPaths(room.id).party)}
        />
      </Suspense>
    );
  }
  return <section data-room-panel={panel} aria-label={panel} />;
}
