import { Link } from '../router/components';
import { useCastStore } from './store';

/** Opens the room's device dialog; shown only where casting is possible. */
export function CastButton({ roomId }: { roomId: string }) {
  const isSupported = useCastStore((s) => s.isSupported);
  const session = useCastStore((s) => s.currentSession);
  if (!isSupported) return null;
  return (
    <Link to={`/${encodeURIComponent(roomId)}/cast`} class="rounded border px-3 text-sm" data-cast-button>
      {session?.state === 'connected' ? `Casting to ${session.deviceName}` : 'Cast'}
    </Link>
  );
}
