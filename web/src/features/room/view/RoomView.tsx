import type { Room } from '../../../shared/api/records';
import { useRootData } from '../../../shared/api/rootData';
import { useRoomMenus } from '../../menus/useRoomMenus';
import { useRoomStore } from '../stores';
import { DesktopRoomView } from './DesktopRoomView';
import { FloatingRoomView } from './FloatingRoomView';
import { useShareCommands } from '../../share/useShareCommands';

/** The main window's room: its menus and share commands, the view in the frame. */
function MainRoomView({ room }: { room: Room }) {
  useRoomMenus();
  useShareCommands();
  return <DesktopRoomView room={room} />;
}

/** The room page: the main window's room view in its frame, or the floating window's player. */
export default function RoomView() {
  const room = useRoomStore((s) => s.room);
  const floating = useRootData()?.floating ?? false;
  if (!room) return <main class="h-full" data-page="room" />;
  return floating ? <FloatingRoomView room={room} /> : <MainRoomView room={room} />;
}
