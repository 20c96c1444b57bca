/** The tabs of the settings, as `DesktopUiStore.settingsModal` and the pages' `tab` query name them. */
export const SETTINGS_TABS = [
  'general',
  'appearance',
  'playback',
  'remote',
  'room',
  'shortcuts',
  'about',
  'agents',
] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

export interface TabGroup {
  label: string;
  tabs: readonly SettingsTab[];
}

export const TAB_LABELS: Readonly<Record<Exclude<SettingsTab, 'room'>, string>> = {
  general: 'General',
  appearance: 'Appearance',
  playback: 'Playback',
  remote: 'Remote Control',
  shortcuts: 'Shortcuts',
  about: 'About',
  agents: 'AI Agents',
};

/** What decides which tabs exist: a room to show, and whether agent access belongs to these settings. */
export interface TabScope {
  /** The room's name when one is open, floating or active; null without a room. */
  roomName: string | null;
  /** The settings opened over the home page also hold the AI agent access keys. */
  agents?: boolean;
}

export function tabLabel(tab: SettingsTab, scope: TabScope): string {
  return tab === 'room' ? scope.roomName || 'Room' : TAB_LABELS[tab];
}

export function tabGroups(scope: TabScope): TabGroup[] {
  const preferences: SettingsTab[] = ['general', 'appearance', 'playback', 'remote'];
  if (scope.agents) preferences.push('agents');
  const groups: TabGroup[] = [{ label: 'Preferences', tabs: preferences }];
  if (scope.roomName !== null) groups.push({ label: 'Current Room', tabs: ['room'] });
  groups.push({ label: 'Reference', tabs: ['shortcuts', 'about'] });
  return groups;
}

/** A requested tab that these settings do not have falls back to "general". */
export function resolveTab(requested: string | null | undefined, scope: TabScope): SettingsTab {
  const offered = tabGroups(scope).flatMap((group) => group.tabs);
  return offered.find((tab) => tab === requested) ?? 'general';
}

/** The tabs that "Restore defaults" applies to. */
export const RESTORABLE_TABS: readonly SettingsTab[] = ['general', 'appearance', 'playback'];
