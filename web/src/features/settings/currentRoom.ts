import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { useRoomStore } from '../room/stores';
import { useRoomLibraryStore } from '../../shared/storage/stores';
import type { SettingsRoom } from './SettingsView';

/**
 * The room that settings opened away from its page are about: the floating room, else the active
 * one; its name from the room's stores, the floating room, the room library, or its id.
 */
export function useCurrentRoom(): SettingsRoom | null {
  const floating = useDesktopUiStore((s) => s.floatingRoom);
  const live = useRoomStore((s) => s.room);
  const rooms = useRoomLibraryStore((s) => s.rooms);
  const id = floating?.id ?? live?.id ?? null;
  if (!id) return null;
  const name =
    (live?.id === id ? live.name : null) ??
    (floating?.id === id ? floating.name : null) ??
    rooms.find((room) => room.id === id)?.name ??
    id;
  return { id, name };
}
