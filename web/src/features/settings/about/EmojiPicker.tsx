import { createPortal } from 'preact/compat';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { fieldClass } from '../controls';
import type { PickerCategory, PickerEmoji } from './emojiData';
import { gridMove, searchEmoji } from './emojiSearch';

const COLUMNS = 9;
const SIZE = { width: 352, height: 372, gap: 6, margin: 8 };

/**
 * Where the picker goes beside its button: below it when it fits, else above, kept inside the
 * window. It lives in a layer of its own, so no scrolled panel clips it.
 */
export function pickerPosition(
  anchor: { top: number; bottom: number; left: number },
  view: { width: number; height: number },
) {
  const below = anchor.bottom + SIZE.gap;
  const top =
    below + SIZE.height <= view.height - SIZE.margin
      ? below
      : Math.max(SIZE.margin, anchor.top - SIZE.gap - SIZE.height);
  const left = Math.max(SIZE.margin, Math.min(anchor.left, view.width - SIZE.width - SIZE.margin));
  return { top, left };
}

/** The emoji data set is large: it loads, as a chunk of its own, the first time a picker opens. */
let categoriesLoad: Promise<readonly PickerCategory[]> | null = null;
function loadCategories(): Promise<readonly PickerCategory[]> {
  categoriesLoad ??= import('./emojiData').then(
    (module) => module.EMOJI_CATEGORIES,
    (error: unknown) => {
      categoriesLoad = null;
      throw error;
    },
  );
  return categoriesLoad;
}

interface EmojiPickerProps {
  anchor: HTMLElement;
  current: string | null;
  onPick(emoji: string): void;
  onClose(): void;
}

/** A searchable grid of emoji by category; arrow keys move through it, Enter picks, Escape closes. */
export function EmojiPicker({ anchor, current, onPick, onClose }: EmojiPickerProps) {
  const [categories, setCategories] = useState<readonly PickerCategory[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const [category, setCategory] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const grid = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    loadCategories().then(
      (loaded) => {
        if (!live) return;
        setCategories(loaded);
        // Open where the user's own reaction is, so that it shows marked.
        const own = loaded.findIndex((entry) => entry.emojis.some((emoji) => emoji.emoji === current));
        if (own > 0) setCategory(own);
      },
      () => live && setFailed(true),
    );
    search.current?.focus();
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node;
      if (root.current && !root.current.contains(target) && !anchor.contains(target)) onClose();
    };
    document.addEventListener('pointerdown', onPointer, true);
    return () => document.removeEventListener('pointerdown', onPointer, true);
  }, [anchor, onClose]);

  const searching = query.trim() !== '';
  const shown: PickerEmoji[] = useMemo(() => {
    if (!categories) return [];
    return searching ? searchEmoji(categories, query) : (categories[category]?.emojis ?? []);
  }, [categories, query, category, searching]);

  useEffect(() => setActive(0), [query, category]);

  const focusCell = (index: number) => {
    setActive(index);
    grid.current?.querySelector<HTMLButtonElement>(`[data-index="${index}"]`)?.focus();
  };

  const onGridKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      const emoji = shown[active];
      if (emoji) {
        event.preventDefault();
        onPick(emoji.emoji);
      }
      return;
    }
    const next = gridMove(event.key, active, shown.length, COLUMNS);
    if (next === null) {
      if (event.key === 'ArrowUp') {
        event.preventDefault();
        search.current?.focus();
      }
      return;
    }
    event.preventDefault();
    focusCell(next);
  };

  const onSearchKey = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' && shown.length > 0) {
      event.preventDefault();
      focusCell(0);
    } else if (event.key === 'Enter' && shown[0]) {
      event.preventDefault();
      onPick(shown[0].emoji);
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      if (query) setQuery('');
      else onClose();
    }
  };

  const [position] = useState(() =>
    pickerPosition(anchor.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight }),
  );
  const heading = searching ? (shown.length > 0 ? 'Results' : 'No emoji found') : (categories?.[category]?.label ?? '');
  return createPortal(
    <div
      ref={root}
      role="dialog"
      aria-label="Choose a reaction"
      class="settings-surface fixed z-[100] flex flex-col overflow-hidden rounded-xl border border-[var(--theme-border)] shadow-2xl shadow-black/40"
      style={{
        top: `${position.top}px`,
        left: `${position.left}px`,
        width: `${SIZE.width}px`,
        height: `${SIZE.height}px`,
      }}
      onKeyDown={onKeyDown}
      data-emoji-picker
    >
      <div class="border-b border-[var(--theme-border)] p-2">
        <input
          ref={search}
          type="search"
          placeholder="Search emoji"
          aria-label="Search emoji"
          class={`w-full ${fieldClass}`}
          value={query}
          onInput={(event) => setQuery(event.currentTarget.value)}
          onKeyDown={onSearchKey}
        />
      </div>
      {categories && !searching ? (
        <div
          class="flex gap-0.5 border-b border-[var(--theme-border)] px-1.5 py-1"
          role="tablist"
          aria-label="Emoji categories"
        >
          {categories.map((entry, index) => (
            <button
              key={entry.key}
              type="button"
              role="tab"
              aria-selected={index === category}
              title={entry.label}
              aria-label={entry.label}
              class={`emoji-glyph flex h-7 flex-1 items-center justify-center rounded-md text-base ${index === category ? 'bg-violet-500/25' : 'opacity-70 hover:bg-white/10 hover:opacity-100'}`}
              onClick={() => setCategory(index)}
            >
              {entry.emojis[0]?.emoji}
            </button>
          ))}
        </div>
      ) : null}
      <div class="min-h-0 flex-1 overflow-y-auto p-2">
        {failed ? <p class="p-2 text-sm opacity-80">Emoji could not be loaded.</p> : null}
        {!categories && !failed ? <p class="p-2 text-sm opacity-60">Loading emoji…</p> : null}
        {categories ? (
          <>
            <h3 class="px-1 pb-1 text-[0.7rem] font-semibold uppercase tracking-wider opacity-60">{heading}</h3>
            <div ref={grid} role="group" aria-label={heading} class="grid grid-cols-9 gap-0.5" onKeyDown={onGridKey}>
              {shown.map((entry, index) => (
                <button
                  key={entry.emoji}
                  type="button"
                  data-index={index}
                  tabIndex={index === active ? 0 : -1}
                  title={entry.label}
                  aria-label={entry.label}
                  aria-pressed={entry.emoji === current}
                  class={`emoji-glyph flex h-8 w-8 items-center justify-center rounded-md text-xl hover:bg-white/10 focus:bg-violet-500/30 focus:outline-none ${entry.emoji === current ? 'ring-1 ring-violet-400' : ''}`}
                  onFocus={() => setActive(index)}
                  onClick={() => onPick(entry.emoji)}
                >
                  {entry.emoji}
                </button>
              ))}
            </div>
          </>
        ) : null}
      </div>
      <div
        class="flex h-9 items-center gap-2 border-t border-[var(--theme-border)] px-3 text-xs opacity-80"
        aria-live="polite"
      >
        {shown[active] ? (
          <>
            <span class="emoji-glyph text-lg">{shown[active].emoji}</span>
            <span class="truncate">{shown[active].label}</span>
          </>
        ) : null}
      </div>
    </div>,
    document.body,
  );
}
