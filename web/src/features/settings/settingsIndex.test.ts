import { describe, expect, it } from 'vitest';
import { searchSettings, SETTINGS_INDEX, type SettingsEntry } from './settingsIndex';
import { SETTINGS_TABS } from '../../shared/ui/settingsTabs';

const withRoom = { roomName: 'Night Shift' };
const noRoom = { roomName: null };
const titles = (query: string, scope: { roomName: string | null }) =>
  searchSettings(query, scope)?.map((match) => match.entry.title);

describe('settings index', () => {
  it('has one entry per element id, each on a known tab', () => {
    expect(SETTINGS_INDEX).toHaveLength(29);
    expect(new Set(SETTINGS_INDEX.map((entry) => entry.id)).size).toBe(29);
    for (const entry of SETTINGS_INDEX) expect(SETTINGS_TABS).toContain(entry.tab);
    expect(SETTINGS_INDEX.filter((entry) => entry.requiresRoom).every((entry) => entry.tab === 'room')).toBe(true);
  });
});

describe('searchSettings', () => {
  it.each([
    ['no words', '   ', withRoom, undefined],
    ['"dark": Theme first', 'dark', noRoom, ['Theme']],
    ['"DARK" in capitals', 'DARK', noRoom, ['Theme']],
    ['"skip" without a room: nothing from the room tab', 'skip', noRoom, []],
    ['"nothing-like-this"', 'nothing-like-this', withRoom, []],
  ])('%s', (_label, query, scope, expected) => {
    expect(titles(query, scope)).toEqual(expected);
  });

  it("finds the room tab's entries once a room is open, by the room's name as the tab label", () => {
    expect(titles('skip', withRoom)).toEqual(['Only admins can skip', 'Vote to skip']);
    // Every room entry mentions the tab label: the room's name.
    expect(titles('night shift', withRoom)).toHaveLength(SETTINGS_INDEX.filter((entry) => entry.requiresRoom).length);
  });

  it('needs every word, and scores a title start over a title part over the tab label over the rest', () => {
    const index: SettingsEntry[] = [
      { id: 'a', tab: 'general', title: 'Elsewhere', description: 'volume hush', keywords: [] },
      { id: 'b', tab: 'playback', title: 'Quiet', description: 'volume', keywords: [] },
      { id: 'c', tab: 'general', title: 'Keep volume', description: '', keywords: [] },
      { id: 'd', tab: 'general', title: 'Volume', description: '', keywords: [] },
      { id: 'e', tab: 'general', title: 'Also elsewhere', description: '', keywords: ['volume'] },
    ];
    const ranked = (query: string) =>
      searchSettings(query, noRoom, index)?.map((match) => [match.entry.id, match.score]);
    // Equal scores (a, b and e) keep the index order.
    expect(ranked('volume')).toEqual([
      ['d', 6],
      ['c', 4],
      ['a', 1],
      ['b', 1],
      ['e', 1],
    ]);
    expect(ranked('volume play')).toEqual([['b', 3]]);
    expect(ranked('volume hush')).toEqual([['a', 2]]);
  });
});
