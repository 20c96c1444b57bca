import { describe, expect, it } from 'vitest';
import { isReleaseReactions, reactionCounts, reactionsAddress } from './reactions';

describe('release reactions', () => {
  it('lists most first, equal counts by emoji text, and marks the user’s own', () => {
    const counts = { '🔥': 2, '👍': 5, '🎉': 2, '❤️': 2, '😐': 0 };
    expect(reactionCounts({ selected: '🎉', counts })).toEqual([
      { emoji: '👍', count: 5, mine: false },
      { emoji: '❤️', count: 2, mine: false },
      { emoji: '🎉', count: 2, mine: true },
      { emoji: '🔥', count: 2, mine: false },
    ]);
  });

  it.each([
    [{ selected: null, counts: {} }, true],
    [{ selected: '👍', counts: { '👍': 1 } }, true],
    [{ error: 'Couldn’t load reactions.' }, false],
    [{ selected: 3, counts: {} }, false],
    [null, false],
  ])('%j is a reactions answer: %s', (value, expected) => {
    expect(isReleaseReactions(value)).toBe(expected);
  });

  it('puts the version into the query encoded', () => {
    expect(reactionsAddress('0.1.28+build 7')).toBe('/resources/reactions?version=0.1.28%2Bbuild%207');
  });
});
