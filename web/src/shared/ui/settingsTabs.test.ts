import { describe, expect, it } from 'vitest';
import { resolveTab, tabGroups } from './settingsTabs';

describe('settings tabs', () => {
  it.each([
    ['appearance', null, false, 'appearance'],
    ['room', 'Den', false, 'room'],
    ['room', null, false, 'general'],
    ['agents', null, false, 'general'],
    ['agents', null, true, 'agents'],
    ['nonsense', 'Den', false, 'general'],
    [null, 'Den', false, 'general'],
  ])('%s with room %s (agents %s) shows %s', (requested, roomName, agents, expected) => {
    expect(resolveTab(requested, { roomName, agents })).toBe(expected);
  });

  it('groups the tabs, with the room between the preferences and the reference', () => {
    expect(tabGroups({ roomName: 'Den' }).map((group) => [group.label, group.tabs])).toEqual([
      ['Preferences', ['general', 'appearance', 'playback', 'remote']],
      ['Current Room', ['room']],
      ['Reference', ['shortcuts', 'about']],
    ]);
    expect(tabGroups({ roomName: null }).map((group) => group.label)).toEqual(['Preferences', 'Reference']);
  });
});
