import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { PlaylistItem } from '../api/records';
import { renderedRows, ROW_HEIGHT, type RowRange } from './virtualQueue';

export interface QueueRowActions {
  canVote: boolean;
  canRemove: boolean;
  onVote(item: PlaylistItem): void;
  onRemove(item: PlaylistItem): void;
}

function QueueRow({ item, index, actions }: { item: PlaylistItem; index: number; actions: QueueRowActions }) {
  const votes = item.voteCount ?? 0;
  const previous = useRef(votes);
  const [bump, setBump] = useState(false);
  useEffect(() => {
    if (votes > previous.current) {
      setBump(true);
      const timer = setTimeout(() => setBump(false), 600);
      previous.current = votes;
      return () => clearTimeout(timer);
    }
    previous.current = votes;
  }, [votes]);
  return (
    <li class="flex items-center gap-3 px-2" style={{ height: `${ROW_HEIGHT}px` }} data-queue-item={item.id} data-index={index}>
      <div class="min-w-0 flex-1">
        <p class="truncate text-sm font-medium">{item.title}</p>
        <p class="truncate text-xs opacity-70">{[item.publisher, item.addedBy].filter(Boolean).join(' · ')}</p>
      </div>
      <span class="relative text-xs tabular-nums" data-votes={votes}>
        {votes}
        {bump ? <span class="absolute -top-3 left-0 text-xs">+1</span> : null}
      </span>
      <button type="button" class="rounded border px-2 text-xs" disabled={!actions.canVote} onClick={() => actions.onVote(item)}>
        Vote
      </button>
      {actions.canRemove ? (
        <button type="button" class="rounded border px-2 text-xs" onClick={() => actions.onRemove(item)}>
          Remove
        </button>
      ) : null}
    </li>
  );
}

/** "Up next": only the rows near the view are rendered, each 58 px high. */
export function QueueList({ items, actions, height = 360 }: { items: readonly PlaylistItem[]; actions: QueueRowActions; height?: number }) {
  const scroller = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState<RowRange>(() => renderedRows(items.length, 0, null));
  const frame = useRef(0);

  const update = () => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      const element = scroller.current;
      if (!element) return;
      setRange((previous) => {
        const next = renderedRows(items.length, element.scrollTop, element.clientHeight || height, previous);
        return next.start === previous.start && next.end === previous.end ? previous : next;
      });
    });
  };
  useLayoutEffect(update, [items.length]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  return (
    <div ref={scroller} class="overflow-y-auto" style={{ height: `${height}px` }} onScroll={update} data-queue-list>
      <ol class="relative" style={{ height: `${items.length * ROW_HEIGHT}px`, paddingTop: `${range.start * ROW_HEIGHT}px` }}>
        {items.slice(range.start, range.end).map((item, offset) => (
          <QueueRow key={item.id} item={item} index={range.start + offset} actions={actions} />
        ))}
      </ol>
    </div>
  );
}

/** The queue filter: every word must appear in the title, publisher or adder. */
export function filterQueue(items: readonly PlaylistItem[], filter: string): readonly PlaylistItem[] {
  const words = filter.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return items;
  return items.filter((item) => {
    const haystack = [item.title, item.publisher ?? '', item.addedBy ?? ''].join(' ').toLowerCase();
    return words.every((word) => haystack.includes(word));
  });
}
