import { useEffect, useMemo, useState } from 'preact/compat';
import { api } from '../../shared/api/service';
import { ChatFeed } from './chatFeed';
import { firstPaintWait } from './firstPaint';

export const CHAT_RETRY_MS = 3_000;

export interface ChatConnection {
  connected: boolean;
  reconnecting: boolean;
}

/** The chat stream of a room while `active`; messages go to the feed, each once. Only what shows
 *  the feed follows its state, so a message does not render the whole room view again. */
export function useChatStream(roomId: string, active: boolean) {
  const feed = useMemo(() => new ChatFeed(), [roomId]);
  const [connection, setConnection] = useState<ChatConnection>({ connected: false, reconnecting: false });

  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let close: (() => void) | null = null;
    let retry: ReturnType<typeof setTimeout> | undefined;
    const open = () => {
      if (stopped) return;
      const cursor = feed.cursor;
      const params = cursor ? { id: roomId, $search: { lastEventId: cursor } } : { id: roomId };
      const [error, stop] = api.sse(
        '/rooms/{id}/messages',
        params,
        (event) => {
          if (stopped) return;
          const [failure, value] = event;
          if (failure) return setConnection((c) => ({ ...c, reconnecting: true }));
          setConnection((c) => (c.reconnecting ? { ...c, reconnecting: false } : c));
          if (value.type === 'event_cursor') feed.cursor = value.data.id;
          else if (value.type === 'connected') setConnection({ connected: true, reconnecting: false });
          else feed.add(value.data);
        },
        { errorConnect: true },
      );
      if (error) retry = setTimeout(open, CHAT_RETRY_MS);
      else close = stop;
    };
    void firstPaintWait().then(open);
    return () => {
      stopped = true;
      clearTimeout(retry);
      close?.();
    };
  }, [roomId, active, feed]);

  return { feed, connection };
}
