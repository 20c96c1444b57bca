import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { PlaylistItem } from '../../shared/api/records';
import { Icon } from '../../shared/ui/icons';
import {
  ARTWORK_CATCH_UP_MS,
  artworkFollows,
  FIRST_ROW_FADE_MS,
  firstRowLeaves,
  inRange,
  LIST_SLIDE_UP_MS,
  prefersReducedMotion,
  ROW_SLIDE_MS,
  rowShifts,
  scrollSpeed,
  type ScrollSample,
} from './queueMotion';
import { renderedRows, ROW_HEIGHT, type RowRange } from './virtualQueue';

export interface QueueRowActions {
  canVote: boolean;
  canRemove: boolean;
  onVote(item: PlaylistItem): void;
  onRemove(item: PlaylistItem): void;
  /** A right click on a row (the row menu). */
  onContextMenu?(item: PlaylistItem, event: MouseEvent): void;
}

const EASE = 'cubic-bezier(0.2, 0.8, 0.2, 1)';

function animate(element: Element | null, frames: Keyframe[], duration: number, fill: FillMode = 'none'): void {
  if (!element || typeof (element as HTMLElement).animate !== 'function') return;
  (element as HTMLElement).animate(frames, { duration, easing: EASE, fill });
}

// Rows are looked up among the list's children: a selector naming an item id would be a new entry
// in the document's compiled-selector cache for every item the room has ever shown.
function rowOf(list: HTMLOListElement | null, id: string): Element | null {
  if (!list) return null;
  for (const row of list.children) if (row.getAttribute('data-queue-item') === id) return row;
  return null;
}

function QueueRow({
  item,
  index,
  actions,
  artwork,
}: {
  item: PlaylistItem;
  index: number;
  actions: QueueRowActions;
  artwork: boolean;
}) {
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
  const detail = [item.publisher, item.addedBy && `Added by ${item.addedBy}`].filter(Boolean).join(' · ');
  return (
    <li
      class="group flex items-center gap-3 rounded-lg px-2 hover:bg-[var(--theme-bg-hover)]"
      style={{ height: `${ROW_HEIGHT}px` }}
      data-queue-item={item.id}
      data-index={index}
      onContextMenu={actions.onContextMenu ? (event) => actions.onContextMenu!(item, event) : undefined}
    >
      <span class="relative h-10 w-10 shrink-0 overflow-hidden rounded-md bg-[var(--theme-bg-raised)]">
        {artwork && item.thumbnailUrl ? (
          <img
            src={item.thumbnailUrl}
            alt=""
            loading="lazy"
            class="h-full w-full object-cover opacity-0 transition-opacity"
            data-artwork
            data-row-artwork
          />
        ) : null}
      </span>
      <div class="min-w-0 flex-1">
        <p class="truncate text-[0.8rem] font-medium leading-5" title={item.title}>
          {item.title}
        </p>
        <p class="truncate text-xs text-[var(--theme-text-muted)]">{detail}</p>
      </div>
      <button
        type="button"
        class="relative flex h-7 min-w-12 items-center justify-center gap-1 rounded-md border border-transparent px-2 text-xs font-semibold tabular-nums text-[var(--theme-text-muted)] hover:border-[var(--theme-border)] hover:bg-[var(--theme-bg-raised)] hover:text-[var(--theme-text)] disabled:opacity-40 disabled:hover:border-transparent disabled:hover:bg-transparent"
        aria-label="Vote"
        title="Vote Up"
        disabled={!actions.canVote}
        onClick={() => actions.onVote(item)}
        data-votes={votes}
      >
        <Icon name="voteUp" size={12} />
        {votes}
        {bump ? (
          <span class="absolute -top-3 left-1/2 -translate-x-1/2 animate-bounce text-[0.65rem] font-semibold text-[var(--theme-accent)]">
            +1
          </span>
        ) : null}
      </button>
      {actions.canRemove ? (
        <button
          type="button"
          class="h-7 rounded-md px-2 text-xs text-[var(--theme-text-muted)] opacity-0 hover:bg-[var(--theme-bg-hover)] hover:text-[var(--theme-text)] focus:opacity-100 group-hover:opacity-100"
          onClick={() => actions.onRemove(item)}
        >
          Remove
        </button>
      ) : null}
    </li>
  );
}

/** The rows' pictures follow the rendered rows, but wait while the list is flung. */
function useArtworkRange(range: RowRange) {
  const [artwork, setArtwork] = useState(range);
  const sample = useRef<ScrollSample | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef(range);
  latest.current = range;
  useEffect(() => () => clearTimeout(timer.current), []);
  const follow = (top: number, now: number) => {
    const speed = scrollSpeed(sample.current, { top, at: now });
    sample.current = { top, at: now };
    clearTimeout(timer.current);
    if (artworkFollows(speed)) {
      setArtwork(latest.current);
      return;
    }
    timer.current = setTimeout(() => setArtwork(latest.current), ARTWORK_CATCH_UP_MS);
  };
  return { artwork, follow };
}

/** Rows that change places slide from where they were; a first row that leaves fades out first. */
function useRowMotion(
  list: { current: HTMLOListElement | null },
  items: readonly PlaylistItem[],
  scrollTop: () => number,
) {
  const places = useRef(new Map<string, number>());
  const [leaving, setLeaving] = useState<PlaylistItem | null>(null);
  const slideUp = useRef(false);
  const shownBefore = useRef<readonly PlaylistItem[]>(items);
  const ids = items.map((item) => item.id);

  // Decided before the paint: the leaving row stays in the list for its fade.
  let leavingNow = leaving;
  const before = shownBefore.current.map((item) => item.id);
  if (!leavingNow && !prefersReducedMotion() && firstRowLeaves(before, ids, scrollTop())) {
    leavingNow = shownBefore.current[0] ?? null;
  }

  useLayoutEffect(() => {
    shownBefore.current = items;
    if (leavingNow && leavingNow !== leaving) {
      setLeaving(leavingNow);
      return;
    }
    const element = list.current;
    const next = new Map(ids.map((id, index) => [id, index] as const));
    if (!element || prefersReducedMotion()) {
      places.current = next;
      return;
    }
    if (slideUp.current) {
      // The rest of the list moves up as one, in place of each row sliding on its own.
      slideUp.current = false;
      places.current = next;
      animate(element, [{ transform: `translateY(${ROW_HEIGHT}px)` }, { transform: 'none' }], LIST_SLIDE_UP_MS);
      return;
    }
    const shifts = rowShifts(places.current, ids);
    places.current = next;
    for (const [id, dy] of shifts) {
      animate(rowOf(element, id), [{ transform: `translateY(${dy}px)` }, { transform: 'none' }], ROW_SLIDE_MS);
    }
  }, [ids.join('\n'), leavingNow?.id]);

  useEffect(() => {
    if (!leaving) return;
    animate(rowOf(list.current, leaving.id), [{ opacity: 1 }, { opacity: 0 }], FIRST_ROW_FADE_MS, 'forwards');
    const timer = setTimeout(() => {
      slideUp.current = true;
      setLeaving(null);
    }, FIRST_ROW_FADE_MS);
    return () => clearTimeout(timer);
  }, [leaving?.id]);

  return leavingNow ? [leavingNow, ...items] : items;
}

/**
 * "Up next": only the rows near the view are rendered, each 58 px high. Without a height the list
 * fills its container.
 */
export function QueueList({
  items,
  actions,
  height,
}: {
  items: readonly PlaylistItem[];
  actions: QueueRowActions;
  height?: number;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLOListElement>(null);
  const shown = useRowMotion(list, items, () => scroller.current?.scrollTop ?? 0);
  const [range, setRange] = useState<RowRange>(() => renderedRows(shown.length, 0, height ?? null));
  const { artwork, follow } = useArtworkRange(range);
  const frame = useRef(0);
  const count = shown.length;

  const update = () => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      const element = scroller.current;
      if (!element) return;
      setRange((previous) => {
        const next = renderedRows(count, element.scrollTop, element.clientHeight || height || null, previous);
        return next.start === previous.start && next.end === previous.end ? previous : next;
      });
      follow(element.scrollTop, performance.now());
    });
  };
  useLayoutEffect(update, [count]);
  useEffect(() => {
    const element = scroller.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(update);
    observer.observe(element);
    return () => observer.disconnect();
  }, [count]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  return (
    <div
      ref={scroller}
      class={`overflow-y-auto overscroll-contain ${height === undefined ? 'min-h-0 flex-1' : ''}`}
      style={height === undefined ? undefined : { height: `${height}px` }}
      onScroll={update}
      data-queue-list
    >
      <ol
        ref={list}
        class="relative"
        style={{ height: `${count * ROW_HEIGHT}px`, paddingTop: `${range.start * ROW_HEIGHT}px` }}
      >
        {shown.slice(range.start, range.end).map((item, offset) => (
          <QueueRow
            key={item.id}
            item={item}
            index={range.start + offset}
            actions={actions}
            artwork={inRange(artwork, range.start + offset)}
          />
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
