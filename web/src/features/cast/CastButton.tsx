import { Icon } from '../../shared/ui/icons';
import { Link } from '../../shared/router/components';
import { useCastStore } from './store';
import { roomPath } from '../../shared/storage/reminder';

/** Opens the room's device dialog; shown only where casting is possible. */
export function CastButton({ roomId }: { roomId: string }) {
  const isSupported = useCastStore((s) => s.isSupported);
  const session = useCastStore((s) => s.currentSession);
  if (!isSupported) return null;
  return (
    <Link
      to={`${roomPath(roomId)}/cast`}
      class={`flex h-8 items-center gap-1.5 rounded-md px-2 text-xs font-medium hover:bg-[var(--theme-bg-hover)] ${session?.state === 'connected' ? 'text-[var(--theme-accent)]' : 'text-[var(--theme-text-muted)] hover:text-[var(--theme-text)]'}`}
      title="Cast to a device"
      data-cast-button
    >
      <Icon name="cast" size={15} />
      {session?.state === 'connected' ? `Casting to ${session.deviceName}` : <span class="sr-only">Cast</span>}
    </Link>
  );
}
