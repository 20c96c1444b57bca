import { useEffect, useRef } from 'preact/hooks';
import { PAGE_COMMAND_EVENT, parsePageCommand } from '../../shared/desktop/pageCommands';
import { roomMenuPaths } from '../room/roomMenus';
import { useRoomStore } from '../room/stores';
import { useNavigate } from '../../shared/router/components';
import { copyWithToast, roomShareLink } from './shareLink';

/** The room view's share commands: "share" opens the share panel, "copy-link" copies the room's link. */
export function useShareCommands(): void {
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  useEffect(() => {
    const onCommand = (event: Event) => {
      const command = parsePageCommand((event as CustomEvent<unknown>).detail);
      const room = useRoomStore.getState().room;
      if (command?.kind !== 'room-view' || !room) return;
      if (command.command === 'share') void navigateRef.current(roomMenuPaths(room.id).share);
      else if (command.command === 'copy-link') void copyWithToast(roomShareLink(room.id));
    };
    window.addEventListener(PAGE_COMMAND_EVENT, onCommand);
    return () => window.removeEventListener(PAGE_COMMAND_EVENT, onCommand);
  }, []);
}
