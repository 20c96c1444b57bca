import { describe, expect, it } from 'vitest';
import { EMOJI_CATEGORIES } from './emojiData';
import { gridMove, searchEmoji } from './emojiSearch';

describe('the emoji data set as the picker uses it', () => {
  it('has the categories in order, without the skin-tone components, each with emoji', () => {
    expect(EMOJI_CATEGORIES.map((category) => category.label)).toEqual([
      'Smileys & Emotion',
      'People & Body',
      'Animals & Nature',
      'Food & Drink',
      'Travel & Places',
      'Activities',
      'Objects',
      'Symbols',
      'Flags',
    ]);
    for (const category of EMOJI_CATEGORIES) expect(category.emojis.length).toBeGreaterThan(50);
    expect(EMOJI_CATEGORIES[0]!.emojis[0]).toMatchObject({ emoji: '😀', label: 'grinning face' });
    const all = EMOJI_CATEGORIES.flatMap((category) => category.emojis.map((entry) => entry.emoji));
    expect(all).not.toContain('🏻');
  });

  it.each([
    ['thumbs up', '👍️'],
    ['FIRE', '🔥'],
    ['party pop', '🎉'],
    ['red heart', '❤️'],
  ])('"%s" finds %s first', (query, emoji) => {
    expect(searchEmoji(EMOJI_CATEGORIES, query)[0]?.emoji).toBe(emoji);
  });

  it('finds by tags too, after the emoji named by the query', () => {
    const found = searchEmoji(EMOJI_CATEGORIES, 'fire').map((entry) => entry.emoji);
    expect(found.indexOf('🔥')).toBe(0);
    expect(found).toContain('❤️‍🔥');
    expect(found).toContain('🚒');
  });

  it('finds nothing for an empty query or words that match no emoji', () => {
    expect(searchEmoji(EMOJI_CATEGORIES, '   ')).toEqual([]);
    expect(searchEmoji(EMOJI_CATEGORIES, 'zzqx')).toEqual([]);
  });
});

describe('keyboard moves in the emoji grid', () => {
  it.each<[string, number, number | null]>([
    ['ArrowRight', 0, 1],
    ['ArrowLeft', 0, 0],
    ['ArrowDown', 3, 12],
    ['ArrowDown', 18, 19],
    ['ArrowUp', 12, 3],
    ['ArrowUp', 3, null],
    ['Home', 7, 0],
    ['End', 2, 19],
    ['a', 2, null],
  ])('%s from %i in 20 cells, 9 wide → %s', (key, from, to) => {
    expect(gridMove(key, from, 20, 9)).toBe(to);
  });
});
