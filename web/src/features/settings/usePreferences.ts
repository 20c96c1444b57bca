import { showToast } from '../../shared/api/toast';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { themeStore, useTheme } from '../../shared/ui/theme';
import { useAutoRejoinStore, useChatPreferenceStore, usePersistentPlayerStore } from '../../shared/storage/stores';
import { DEFAULT_PREFERENCES, RESTORED, type PagePreferences } from './preferences';

/** The page preferences as the stores hold them now. */
export function usePagePreferences(): PagePreferences {
  return {
    matchCoverColor: useDesktopUiStore((s) => s.matchCoverColor),
    theme: useTheme((s) => s.themeId),
    showChat: useChatPreferenceStore((s) => s.enabled),
    autoRejoin: useAutoRejoinStore((s) => s.enabled),
    floatingPlayer: usePersistentPlayerStore((s) => s.enabled),
    sidebarOpen: useDesktopUiStore((s) => s.sidebarOpen),
    inspectorOpen: useDesktopUiStore((s) => s.inspectorOpen),
  };
}

export function restoreDefaultPreferences(): void {
  const d = DEFAULT_PREFERENCES;
  const ui = useDesktopUiStore.getState();
  ui.setMatchCoverColor(d.matchCoverColor);
  ui.setSidebarOpen(d.sidebarOpen);
  useDesktopUiStore.getState().setInspectorOpen(d.inspectorOpen);
  themeStore().getState().setTheme(d.theme);
  useChatPreferenceStore.getState().setEnabled(d.showChat);
  useAutoRejoinStore.getState().setEnabled(d.autoRejoin);
  usePersistentPlayerStore.getState().setEnabled(d.floatingPlayer);
  showToast(RESTORED, 'success');
}
