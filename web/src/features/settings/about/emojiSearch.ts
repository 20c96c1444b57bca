import type { PickerCategory, PickerEmoji } from './emojiData';

/**
 * Emoji whose words start with every word of the query: first those named by the query itself,
 * then those whose name holds one of its words whole, then the rest, each in the data set's order.
 */
export function searchEmoji(categories: readonly PickerCategory[], query: string): PickerEmoji[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [];
  const phrase = words.join(' ');
  const rank = (emoji: PickerEmoji) => {
    if (emoji.label.toLowerCase() === phrase) return 0;
    const named = emoji.label.toLowerCase().split(/[\s:,]+/);
    return words.some((word) => named.includes(word)) ? 1 : 2;
  };
  const found: { emoji: PickerEmoji; rank: number }[] = [];
  for (const category of categories) {
    for (const emoji of category.emojis) {
      if (words.every((word) => emoji.words.some((candidate) => candidate.startsWith(word))))
        found.push({ emoji, rank: rank(emoji) });
    }
  }
  return found.sort((a, b) => a.rank - b.rank).map((entry) => entry.emoji);
}

/** The next index in a grid of `count` cells, `columns` wide, for an arrow, Home or End key. */
export function gridMove(key: string, index: number, count: number, columns: number): number | null {
  if (count === 0) return null;
  const moves: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns };
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  const step = moves[key];
  if (step === undefined) return null;
  const next = index + step;
  if (next < 0) return key === 'ArrowUp' ? null : 0;
  return Math.min(next, count - 1);
}
