import type { ThemeId } from '../../shared/ui/theme';

/** The page's own preferences that "Restore defaults" puts back. */
export interface PagePreferences {
  matchCoverColor: boolean;
  theme: ThemeId;
  showChat: boolean;
  autoRejoin: boolean;
  floatingPlayer: boolean;
  sidebarOpen: boolean;
  inspectorOpen: boolean;
}

export const DEFAULT_PREFERENCES: Readonly<PagePreferences> = {
  matchCoverColor: false,
  theme: 'auto',
  showChat: true,
  autoRejoin: true,
  floatingPlayer: false,
  sidebarOpen: true,
  inspectorOpen: true,
};

export const RESTORED = 'Restored default preferences';

/** The preferences that differ from their defaults; "Restore defaults" is enabled only with some. */
export function changedPreferences(current: PagePreferences): (keyof PagePreferences)[] {
  return (Object.keys(DEFAULT_PREFERENCES) as (keyof PagePreferences)[]).filter(
    (key) => current[key] !== DEFAULT_PREFERENCES[key],
  );
}
