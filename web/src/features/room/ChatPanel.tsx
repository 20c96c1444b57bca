import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useSyncExternalStore } from 'preact/compat';
import type { ChatFeed } from './chatFeed';
import { shownMessage } from './chatFeed';
import type { ChatConnection } from './chatStream';
import { sendRoomAction, useRoomSession } from './session';
import { useRoomStore } from './stores';

export const CHAT_MAX = 500;
const NEAR_BOTTOM_PX = 80;

export function ChatPanel({
  feed,
  connection,
  restricted,
}: {
  feed: ChatFeed;
  connection: ChatConnection;
  restricted: boolean;
}) {
  const state = useSyncExternalStore(feed.subscribe, feed.getState);
  const list = useRef<HTMLOListElement>(null);
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [behind, setBehind] = useState(false);
  const sending = useRoomSession((s) => s.sendingMessage);
  const members = useRoomStore((s) => s.members);
  const restrictions = members?.restrictions ?? [];

  useEffect(() => {
    feed.setOpen(true);
    return () => feed.setOpen(false);
  }, [feed]);

  const nearBottom = () => {
    const element = list.current;
    return !element || element.scrollHeight - element.scrollTop - element.clientHeight <= NEAR_BOTTOM_PX;
  };
  const toBottom = () => {
    const element = list.current;
    if (element) element.scrollTop = element.scrollHeight;
    setBehind(false);
  };
  const wasNear = useRef(true);
  useLayoutEffect(() => {
    if (wasNear.current) toBottom();
    else setBehind(true);
  }, [state.messages]);

  const send = async (event: Event) => {
    event.preventDefault();
    if (restricted || sending) return;
    const sent = text;
    const trimmed = sent.trim();
    if (!trimmed || trimmed.length > CHAT_MAX) return;
    useRoomSession.setState({ sendingMessage: true });
    const answer = await sendRoomAction({ intent: 'sendMessage', text: trimmed });
    useRoomSession.setState({ sendingMessage: false });
    if (answer.error) return setError(answer.error);
    setError(null);
    // Only what was sent goes: what was typed while it was pending stays in the field.
    setText((shown) => (shown.startsWith(sent) ? shown.slice(sent.length).trimStart() : shown));
  };

  const empty = connection.connected ? 'No recent messages. Say hi to the room!' : 'Connecting to chat…';
  return (
    <section aria-label="Chat" class="flex min-h-0 flex-1 flex-col gap-2" data-chat>
      {connection.reconnecting ? <p class="text-xs text-[var(--theme-text-muted)]">Chat is reconnecting…</p> : null}
      <ol
        ref={list}
        class="min-h-48 flex-1 space-y-1.5 overflow-y-auto text-sm"
        onScroll={() => {
          wasNear.current = nearBottom();
          if (wasNear.current) setBehind(false);
        }}
      >
        {state.messages.length === 0 ? <li class="py-6 text-center text-[var(--theme-text-muted)]">{empty}</li> : null}
        {state.messages.map((message) => {
          const shown = shownMessage(
            message,
            restrictions.find((entry) => entry.userId === message.userId),
          );
          return (
            <li
              key={message.id}
              data-message={message.id}
              class={`break-words leading-snug ${message.activity ? 'text-xs text-[var(--theme-text-muted)]' : ''}`}
            >
              <span class="font-semibold text-[var(--theme-accent)]">{shown.name}</span> <span>{shown.text}</span>
            </li>
          );
        })}
      </ol>
      {behind ? (
        <button
          type="button"
          class="self-center rounded-full border border-[var(--theme-border)] bg-[var(--theme-bg-surface)] px-3 py-1 text-xs shadow"
          onClick={toBottom}
        >
          Jump to newest
        </button>
      ) : null}
      <form class="flex gap-2" onSubmit={(event) => void send(event)}>
        <input
          class="h-9 min-w-0 flex-1 rounded-md border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] px-2.5 text-sm outline-none focus:border-[var(--theme-accent)] disabled:opacity-50"
          name="text"
          aria-label="Message"
          placeholder="Say something to the room"
          maxLength={CHAT_MAX}
          value={text}
          disabled={restricted}
          onInput={(event) => setText(event.currentTarget.value)}
        />
        <button
          type="submit"
          class="h-9 rounded-md bg-[var(--theme-accent-strong)] px-3 text-sm font-medium text-white disabled:opacity-40"
          disabled={restricted || sending || !text.trim()}
        >
          Send
        </button>
      </form>
      {error ? (
        <p role="alert" class="text-xs text-red-400">
          {error}
        </p>
      ) : null}
    </section>
  );
}
