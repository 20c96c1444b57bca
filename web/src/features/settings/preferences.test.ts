import { beforeEach, describe, expect, it } from 'vitest';
import { SHOW_TOAST_EVENT, type ToastDetail } from '../../shared/api/toast';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { themeStore } from '../../shared/ui/theme';
import { useAutoRejoinStore, useChatPreferenceStore, usePersistentPlayerStore } from '../../shared/storage/stores';
import { changedPreferences, DEFAULT_PREFERENCES, RESTORED, type PagePreferences } from './preferences';
import { restoreDefaultPreferences } from './usePreferences';

function current(): PagePreferences {
  const ui = useDesktopUiStore.getState();
  return {
    matchCoverColor: ui.matchCoverColor,
    theme: themeStore().getState().themeId,
    showChat: useChatPreferenceStore.getState().enabled,
    autoRejoin: useAutoRejoinStore.getState().enabled,
    floatingPlayer: usePersistentPlayerStore.getState().enabled,
    sidebarOpen: ui.sidebarOpen,
    inspectorOpen: ui.inspectorOpen,
  };
}

beforeEach(() => localStorage.clear());

describe('restore defaults', () => {
  it.each(Object.keys(DEFAULT_PREFERENCES) as (keyof PagePreferences)[])('is wanted when only %s differs', (key) => {
    const changed = { ...DEFAULT_PREFERENCES, [key]: key === 'theme' ? 'dark' : !DEFAULT_PREFERENCES[key] };
    expect(changedPreferences(changed)).toEqual([key]);
  });

  it('is not wanted at the defaults', () => {
    expect(changedPreferences({ ...DEFAULT_PREFERENCES })).toEqual([]);
  });

  it('puts every page preference back, stores it, and says so', () => {
    const ui = useDesktopUiStore.getState();
    ui.setMatchCoverColor(true);
    ui.setSidebarOpen(false);
    useDesktopUiStore.getState().setInspectorOpen(false);
    themeStore().getState().setTheme('light');
    useChatPreferenceStore.getState().setEnabled(false);
    useAutoRejoinStore.getState().setEnabled(false);
    usePersistentPlayerStore.getState().setEnabled(true);
    expect(changedPreferences(current())).toHaveLength(7);

    const toasts: ToastDetail[] = [];
    const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
    window.addEventListener(SHOW_TOAST_EVENT, onToast);
    restoreDefaultPreferences();
    window.removeEventListener(SHOW_TOAST_EVENT, onToast);

    expect(current()).toEqual(DEFAULT_PREFERENCES);
    expect(toasts).toEqual([{ message: RESTORED, type: 'success' }]);
    expect(JSON.parse(localStorage.getItem('quib-desktop-ui') ?? 'null')).toEqual({
      sidebarOpen: true,
      inspectorOpen: true,
    });
    expect(localStorage.getItem('quib-desktop-artwork-mode')).toBe('off');
  });
});
