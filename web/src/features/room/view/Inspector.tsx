import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { PlaylistItem, Room } from '../../../shared/api/records';
import { useDesktopUiStore } from '../../../shared/ui/desktopUi';
import { Icon } from '../../../shared/ui/icons';
import { usePlaybackStore } from '../../playback/store';
import { ChatPanel } from '../ChatPanel';
import type { useChatStream } from '../chatStream';
import { filterQueue, QueueList, type QueueRowActions } from '../QueueList';
import { removePlaylistItem, useRoomSession, votePlaylistItem } from '../session';
import { useQueueStore, useRoomStore, roomIsAdmin } from '../stores';
import type { InspectorPanel } from './inspector';
import { PeoplePanel } from './PeoplePanel';

export const QUEUE_FILTER_ID = 'desktop-queue-filter';

/** The page's last "search" that opened the queue filter (the nonce counts per page). */
let handledSearch = 0;

function PanelHeader({ title, children }: { title: string; children?: ComponentChildren }) {
  return (
    <div class="flex h-11 shrink-0 items-center gap-2 px-4">
      <h2 class="text-[0.8rem] font-semibold uppercase tracking-wider text-[var(--theme-text-muted)]">{title}</h2>
      {children}
    </div>
  );
}

export interface QueuePanelProps {
  restricted: boolean;
  /** The row menu, when one is offered. */
  onRowMenu?: QueueRowActions['onContextMenu'];
}

/** "Up next": the queue without what plays, with its filter (opened by "search"). */
export function QueuePanel({ restricted, onRowMenu }: QueuePanelProps) {
  const items = useQueueStore((s) => s.playlistItems);
  const current = usePlaybackStore((s) => s.currentPlaylistItem?.id ?? null);
  const isAdmin = useRoomStore(roomIsAdmin);
  const votePending = useRoomSession((s) => s.votePending);
  const queuedCount = useRoomSession((s) => s.queuedCount);
  const searchNonce = useDesktopUiStore((s) => s.queueSearchNonce);
  const [filter, setFilter] = useState('');
  const [filtering, setFiltering] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  // A search asked for while the inspector was closed opens it, and this panel with it.
  useEffect(() => {
    if (searchNonce === handledSearch) return;
    handledSearch = searchNonce;
    setFiltering(true);
    requestAnimationFrame(() => {
      field.current?.focus();
      field.current?.select();
    });
  }, [searchNonce]);

  const queue = items.filter((item) => item.id !== current);
  const shown = filterQueue(queue, filter);
  const total = queuedCount ?? queue.length;
  const count = filter.trim() ? `${shown.length}/${total}` : String(total);
  const actions: QueueRowActions = {
    canVote: !restricted && !votePending,
    canRemove: isAdmin,
    onVote: (item: PlaylistItem) => void votePlaylistItem(item.id),
    onRemove: (item: PlaylistItem) => void removePlaylistItem(item.id),
    ...(onRowMenu && { onContextMenu: onRowMenu }),
  };
  const closeFilter = () => {
    setFilter('');
    setFiltering(false);
  };
  return (
    <section aria-label="Up next" class="flex min-h-0 flex-1 flex-col" data-queue>
      <PanelHeader title="Up next">
        <span
          class="rounded-full bg-[var(--theme-bg-raised)] px-2 py-0.5 text-[0.7rem] font-medium tabular-nums text-[var(--theme-text-muted)]"
          data-queue-count
        >
          {count}
        </span>
        <button
          type="button"
          class="ml-auto flex h-7 w-7 items-center justify-center rounded-md text-[var(--theme-text-muted)] hover:bg-[var(--theme-bg-hover)] hover:text-[var(--theme-text)]"
          aria-label="Filter the queue"
          aria-pressed={filtering}
          title="Filter the queue"
          onClick={() => (filtering ? closeFilter() : setFiltering(true))}
        >
          <Icon name="search" size={14} />
        </button>
      </PanelHeader>
      {filtering ? (
        <div class="px-3 pb-2">
          <input
            ref={field}
            id={QUEUE_FILTER_ID}
            type="search"
            class="h-8 w-full rounded-md border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] px-2.5 text-sm outline-none focus:border-[var(--theme-accent)]"
            placeholder="Filter by title, artist or who added it"
            aria-label="Queue filter"
            value={filter}
            onInput={(event) => setFilter(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key !== 'Escape') return;
              event.preventDefault();
              closeFilter();
            }}
          />
        </div>
      ) : null}
      {shown.length === 0 ? (
        <p class="px-4 py-6 text-center text-sm text-[var(--theme-text-muted)]">
          {filter.trim() ? 'Nothing in the queue matches.' : 'The queue is empty.'}
        </p>
      ) : (
        <div class="flex min-h-0 flex-1 flex-col px-2 pb-2">
          <QueueList items={shown} actions={actions} />
        </div>
      )}
    </section>
  );
}

export interface InspectorProps {
  room: Room;
  panel: InspectorPanel;
  restricted: boolean;
  chat: ReturnType<typeof useChatStream>;
  /** Shown below the queue (the party view's join card). */
  below?: ComponentChildren;
  onRowMenu?: QueueRowActions['onContextMenu'];
}

/** The right column: the queue, chat or people, as the room's sub-path says. */
export function Inspector({ room, panel, restricted, chat, below, onRowMenu }: InspectorProps) {
  return (
    <aside
      class="flex w-[clamp(17rem,30vw,22rem)] shrink-0 flex-col border-l border-[var(--theme-border)] bg-[var(--theme-bg-panel)]"
      aria-label="Inspector"
      data-inspector={panel}
    >
      {panel === 'queue' ? <QueuePanel restricted={restricted} {...(onRowMenu && { onRowMenu })} /> : null}
      {panel === 'chat' ? (
        <section aria-label="Chat panel" class="flex min-h-0 flex-1 flex-col">
          <PanelHeader title="Chat" />
          <div class="flex min-h-0 flex-1 flex-col px-3 pb-3">
            <ChatPanel feed={chat.feed} connection={chat.connection} restricted={restricted} />
          </div>
        </section>
      ) : null}
      {panel === 'people' ? <PeoplePanel room={room} /> : null}
      {below}
    </aside>
  );
}
