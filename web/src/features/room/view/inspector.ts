import { roomPath } from '../../../shared/storage/reminder';

export type InspectorPanel = 'queue' | 'chat' | 'people';

export const INSPECTOR_COMMANDS: Readonly<Record<string, InspectorPanel>> = {
  'inspector-queue': 'queue',
  'inspector-chat': 'chat',
  'inspector-people': 'people',
};

interface RoomLocation {
  roomId: string;
  pathname: string;
}

/** The room page's path after the room: the inspector panel it names, and what follows it. */
export function splitRoomPath({ roomId, pathname }: RoomLocation): { panel: InspectorPanel; rest: string } {
  const base = roomPath(roomId);
  const sub = pathname.startsWith(base) ? pathname.slice(base.length).replace(/^\/+|\/+$/g, '') : '';
  const [first = '', ...others] = sub.split('/');
  if (first === 'chat' || first === 'people') return { panel: first, rest: others.join('/') };
  return { panel: 'queue', rest: sub };
}

export interface InspectorState extends RoomLocation {
  open: boolean;
  search: string;
}

export interface InspectorChange {
  open: boolean;
  /** Where to go, replacing the history entry; null to stay. */
  to: string | null;
}

/**
 * A toggle of one inspector panel: showing that panel already closes the inspector; otherwise it
 * opens, on the asked panel, keeping the query and whatever sub-path follows the panel's.
 */
export function toggleInspectorPanel(target: InspectorPanel, state: InspectorState): InspectorChange {
  const { panel, rest } = splitRoomPath(state);
  if (state.open && panel === target) return { open: false, to: null };
  if (panel === target) return { open: true, to: null };
  const segments = [target === 'queue' ? '' : target, rest].filter(Boolean);
  const to = roomPath(state.roomId) + (segments.length ? `/${segments.join('/')}` : '') + state.search;
  return { open: true, to };
}
