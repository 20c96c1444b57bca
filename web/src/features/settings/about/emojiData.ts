import data from 'emojibase-data/en/data.json';
import messages from 'emojibase-data/en/messages.json';

export interface PickerEmoji {
  emoji: string;
  label: string;
  /** Lower-case words a search may match: the label's and the data set's tags. */
  words: string[];
}

export interface PickerCategory {
  key: string;
  label: string;
  emojis: PickerEmoji[];
}

/** Skin-tone and hair components are parts of other emoji, not reactions of their own. */
const COMPONENT_GROUP = 2;
/**
 * The newest emoji version that the colour emoji font of the supported systems draws (Noto Color
 * Emoji 2.042 in Debian 12); newer emoji would show as empty boxes.
 */
const NEWEST_VERSION = 15.1;

const titleCase = (text: string) => text.replace(/\b\p{L}/gu, (letter) => letter.toUpperCase());

function buildCategories(): PickerCategory[] {
  const groups = [...messages.groups]
    .filter((group) => group.order !== COMPONENT_GROUP)
    .sort((a, b) => a.order - b.order);
  const byGroup = new Map<number, PickerEmoji[]>(groups.map((group) => [group.order, []]));
  const ordered = [...data].sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
  for (const entry of ordered) {
    if (entry.group === undefined || entry.version > NEWEST_VERSION) continue;
    const label = entry.label;
    byGroup.get(entry.group)?.push({
      emoji: entry.emoji,
      label,
      words: [...label.toLowerCase().split(/[\s:,]+/), ...(entry.tags ?? []).map((tag) => tag.toLowerCase())].filter(
        Boolean,
      ),
    });
  }
  return groups.map((group) => ({
    key: group.key,
    label: titleCase(group.message),
    emojis: byGroup.get(group.order) ?? [],
  }));
}

export const EMOJI_CATEGORIES: readonly PickerCategory[] = buildCategories();
