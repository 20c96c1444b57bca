import { useEffect, useRef } from 'preact/hooks';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { ROOM_MENU_EVENT, sendPageCommand } from '../../shared/desktop/pageCommands';
import { roomIsAdmin, useRoomStore } from '../room/stores';
import { useNavigate } from '../../shared/router/components';
import { roomShareLink } from '../share/shareLink';
import { openShareMenu } from '../share/shareMenu';
import { openInBrowser, showMenu } from '../../shared/desktop/nativeMenu';
import { moreRoomItems, runRoomMenuChoice, shareRoomExtras, type RoomMenuActions } from '../room/roomMenus';

interface RoomMenuRequest {
  menu?: unknown;
  anchor?: unknown;
}

/** The header's "Share Room" and "More room actions" menus, shown for the room of this view. */
export function useRoomMenus(): void {
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  useEffect(() => {
    const actions: RoomMenuActions = {
      navigate: (to) => void navigateRef.current(to),
      command: (text) => sendPageCommand(text),
      toggleInspector: () => {
        const ui = useDesktopUiStore.getState();
        ui.setInspectorOpen(!ui.inspectorOpen);
      },
      openInBrowser: (url) => openInBrowser(url),
    };
    const onMenu = async (event: Event) => {
      const request = (event as CustomEvent<RoomMenuRequest | null>).detail;
      const store = useRoomStore.getState();
      const { room } = store;
      const isAdmin = roomIsAdmin(store);
      if (!room || !request) return;
      const anchor = request.anchor instanceof Element ? request.anchor : null;
      const link = roomShareLink(room.id);
      let chosen: string | null = null;
      if (request.menu === 'share') chosen = await openShareMenu(link, anchor, shareRoomExtras(room));
      else if (request.menu === 'more') {
        const inspectorOpen = useDesktopUiStore.getState().inspectorOpen;
        chosen = await showMenu(moreRoomItems({ room, isAdmin, inspectorOpen }), anchor);
      }
      runRoomMenuChoice(chosen, room.id, link, actions);
    };
    const listener = (event: Event) => void onMenu(event);
    window.addEventListener(ROOM_MENU_EVENT, listener);
    return () => window.removeEventListener(ROOM_MENU_EVENT, listener);
  }, []);
}
