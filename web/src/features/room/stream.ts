import type { ApiClient } from '../../shared/api/client';
import type { ClientError } from '../../shared/api/errors';
import type { V3Endpoints } from '../../shared/api/endpoints';
import type {
  GenerationStatus,
  PlaybackState,
  PlaylistItem,
  Room,
  RoomMembers,
  SkipVote,
} from '../../shared/api/records';
import { roomStreamClient } from '../../shared/api/service';
import { firstPaintWait } from './firstPaint';

export interface RoomHandlers {
  onConnected?(time: number): void;
  onReconnect?(): void;
  onPlaybackUpdate?(state: PlaybackState): void;
  onPlaylistItemsUpdate?(list: PlaylistItem[]): void;
  onPlaylistItemAdded?(item: PlaylistItem): void;
  onPlaylistItemUpdated?(update: { playlistItem: PlaylistItem; position: number }): void;
  onPlaylistItemRemoved?(removed: { id: string }): void;
  onRoomUpdate?(room: Room): void;
  onUsersUpdate?(count: number): void;
  onMembersUpdate?(members: RoomMembers): void;
  onGenerationUpdate?(status: GenerationStatus): void;
  onHostUpdate?(host: { userId: string; message: string }): void;
  onSkipVote?(vote: SkipVote): void;
  /** An event whose data failed its schema; the stream goes on. */
  onError?(error: ClientError): void;
}

/** The handlers, or a holder whose `current` the page may replace at any time. */
export type HandlerSource = RoomHandlers | { readonly current: RoomHandlers };

type RoomClient = Pick<ApiClient<V3Endpoints>, 'sse'>;

const cursors = new Map<string, string>();
const clientNumbers = new WeakMap<object, number>();
let nextClientNumber = 1;

function clientNumber(client: object): number {
  let n = clientNumbers.get(client);
  if (n === undefined) {
    n = nextClientNumber++;
    clientNumbers.set(client, n);
  }
  return n;
}

export const roomCursorKey = (client: object, roomId: string) => `v3:${clientNumber(client)}:${roomId}`;
export const roomCursor = (client: object, roomId: string) => cursors.get(roomCursorKey(client, roomId));

const current = (source: HandlerSource): RoomHandlers =>
  'current' in source && typeof source.current === 'object' ? source.current : (source as RoomHandlers);

/** Follows the room's event stream; the answer closes it. */
export function subscribe(
  client: RoomClient = roomStreamClient,
  roomId: string,
  handlers: HandlerSource,
  ready: () => Promise<void> = firstPaintWait,
): () => void {
  const key = roomCursorKey(client, roomId);
  let closed = false;
  let close: (() => void) | null = null;
  let connections = 0;

  void ready().then(() => {
    if (closed) return;
    const cursor = cursors.get(key);
    const params = cursor ? { id: roomId, $search: { lastEventId: cursor } } : { id: roomId };
    const [error, stop] = client.sse('/rooms/{id}/events', params, (event) => {
      if (closed) return;
      const on = current(handlers);
      const [failure, value] = event;
      if (failure) return void on.onError?.(failure);
      switch (value.type) {
        case 'event_cursor':
          cursors.set(key, value.data.id);
          return;
        case 'connected':
          connections += 1;
          on.onConnected?.(value.data.time);
          if (connections > 1) on.onReconnect?.();
          return;
        case 'playback_update':
          return void on.onPlaybackUpdate?.(value.data);
        case 'playlist_items_snapshot':
          return void on.onPlaylistItemsUpdate?.(value.data);
        case 'playlist_item_added':
          return void on.onPlaylistItemAdded?.(value.data);
        case 'playlist_item_updated':
          return void on.onPlaylistItemUpdated?.(value.data);
        case 'playlist_item_removed':
          return void on.onPlaylistItemRemoved?.(value.data);
        case 'settings_update':
          return void on.onRoomUpdate?.(value.data);
        case 'users_update':
          return void on.onUsersUpdate?.(value.data);
        case 'members_update':
          return void on.onMembersUpdate?.(value.data);
        case 'generation_update':
          return void on.onGenerationUpdate?.(value.data);
        case 'new_host':
          return void on.onHostUpdate?.(value.data);
        case 'skip_vote':
          return void on.onSkipVote?.(value.data);
      }
    });
    if (error) {
      cursors.delete(key);
      return;
    }
    close = stop;
  });

  return () => {
    if (closed) return;
    closed = true;
    close?.();
    cursors.delete(key);
  };
}
