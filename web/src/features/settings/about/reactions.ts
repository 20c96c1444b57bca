/** The release's reactions as the service answers them. */
export interface ReleaseReactions {
  selected: string | null;
  counts: Record<string, number>;
}

export interface ReactionCount {
  emoji: string;
  count: number;
  mine: boolean;
}

export function isReleaseReactions(value: unknown): value is ReleaseReactions {
  if (typeof value !== 'object' || value === null) return false;
  const { selected, counts } = value as Record<string, unknown>;
  return (selected === null || typeof selected === 'string') && typeof counts === 'object' && counts !== null;
}

/** Each reaction with its count, most first; equal counts in the order of the emoji texts. */
export function reactionCounts({ selected, counts }: ReleaseReactions): ReactionCount[] {
  return Object.entries(counts)
    .filter(([, count]) => typeof count === 'number' && count > 0)
    .map(([emoji, count]) => ({ emoji, count, mine: emoji === selected }))
    .sort((a, b) => b.count - a.count || (a.emoji < b.emoji ? -1 : a.emoji > b.emoji ? 1 : 0));
}

export const reactionsAddress = (version: string) => `/resources/reactions?version=${encodeURIComponent(version)}`;
