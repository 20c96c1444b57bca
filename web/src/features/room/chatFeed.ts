import type { ChatMessage, RestrictionEntry } from '../../shared/api/records';

export const CHAT_LIMIT = 500;
export const SEEN_LIMIT = 1_000;
export const REDACTED_TEXT = 'these messages has been redacted';

export interface ChatFeedState {
  messages: readonly ChatMessage[];
  unread: number;
  open: boolean;
}

/** The chat of one open room view: the last 500 messages, each shown once. */
export class ChatFeed {
  private readonly seen = new Set<string>();
  private readonly seenOrder: string[] = [];
  private readonly listeners = new Set<() => void>();
  state: ChatFeedState = { messages: [], unread: 0, open: false };
  /** The last "event_cursor" id: a stream opened again (the panel reopened) goes on from there. */
  cursor: string | undefined;

  constructor(readonly startedAt = Date.now()) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  getState = () => this.state;

  private publish(next: Partial<ChatFeedState>) {
    this.state = { ...this.state, ...next };
    for (const listener of this.listeners) listener();
  }

  add(message: ChatMessage): boolean {
    if (this.seen.has(message.id)) return false;
    this.seen.add(message.id);
    this.seenOrder.push(message.id);
    if (this.seenOrder.length > SEEN_LIMIT) this.seen.delete(this.seenOrder.shift()!);
    const messages = [...this.state.messages, message];
    if (messages.length > CHAT_LIMIT) messages.splice(0, messages.length - CHAT_LIMIT);
    const counts = !this.state.open && message.createdAt > this.startedAt;
    this.publish({ messages, unread: counts ? Math.min(CHAT_LIMIT, this.state.unread + 1) : this.state.unread });
    return true;
  }

  setOpen(open: boolean) {
    this.publish(open ? { open, unread: 0 } : { open });
  }
}

/** How a message shows, given the restriction entry of its author. */
export function shownMessage(message: ChatMessage, entry: RestrictionEntry | undefined): ChatMessage {
  if (!entry || message.kind !== 'chat') return message;
  const keep = message.createdAt > entry.redactedAt && entry.action !== 'ban' && message.createdAt >= entry.expiresAt;
  if (keep) return message;
  const banned = entry.action === 'ban' || message.createdAt <= entry.bannedAt;
  return { ...message, text: REDACTED_TEXT, name: banned ? 'BANNED' : message.name };
}
