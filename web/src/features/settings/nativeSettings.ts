import * as v from 'valibot';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { showToast } from '../../shared/api/toast';
import { pageBridge, type PageBridge } from '../../shared/desktop/bridge';

/** The native `Settings` record as the bridge answers it; the tray icon counts as on when absent. */
export const NativeSettings = v.object({
  defaultPlayer: v.boolean(),
  openAtLogin: v.boolean(),
  mediaKeysTrusted: v.boolean(),
  trayIcon: v.optional(v.boolean(), true),
});
export type NativeSettings = v.InferOutput<typeof NativeSettings>;

/** The keys a page may change; `mediaKeysTrusted` is the native side's to say. */
export type NativeSettingKey = 'defaultPlayer' | 'openAtLogin' | 'trayIcon';

/** The bridge's settings members; a page without the accessibility shortcut or the platform name
 *  still reads and changes the settings. */
export type SettingsBridge = Pick<PageBridge, 'settings' | 'updateSettings'> &
  Partial<Pick<PageBridge, 'openAccessibilitySettings' | 'platform'>>;

export const UPDATE_FAILED = 'Could not update desktop settings';

export function settingsBridge(win: Window = window): SettingsBridge | null {
  const bridge = pageBridge(win);
  return bridge && typeof bridge.settings === 'function' && typeof bridge.updateSettings === 'function' ? bridge : null;
}

const parse = (answer: unknown): NativeSettings | null => {
  const parsed = v.safeParse(NativeSettings, answer);
  return parsed.success ? parsed.output : null;
};

export interface NativeSettingsView {
  /** Null until the first answer, and always without the bridge. */
  settings: NativeSettings | null;
  change(key: NativeSettingKey, value: boolean): void;
  openAccessibility(): void;
}

/**
 * The desktop settings as the native side holds them: read when the view mounts and whenever the
 * window gains focus (another window or the tray may have changed them); a change sends only its
 * own key and shows what the native side answers.
 */
export function useNativeSettings(
  bridge: SettingsBridge | null = settingsBridge(),
  win: Window = window,
): NativeSettingsView {
  const [settings, setSettings] = useState<NativeSettings | null>(null);
  // What the native side answered last, and the changes it has not answered yet (the newest per key).
  const answered = useRef<NativeSettings | null>(null);
  const pending = useRef(new Map<NativeSettingKey, { value: boolean; id: number }>());
  const changes = useRef(0);
  // Grows with each change sent and answered: a read that saw neither may stand.
  const era = useRef(0);
  const show = useCallback(() => {
    const base = answered.current;
    if (!base) return;
    const shown = { ...base };
    for (const [key, { value }] of pending.current) shown[key] = value;
    setSettings(shown);
  }, []);

  useEffect(() => {
    if (!bridge) return;
    const read = () => {
      const at = era.current;
      bridge.settings().then(
        (answer) => {
          const parsed = parse(answer);
          if (!parsed || at !== era.current) return;
          answered.current = parsed;
          show();
        },
        () => undefined,
      );
    };
    read();
    win.addEventListener('focus', read);
    return () => win.removeEventListener('focus', read);
  }, [bridge, win, show]);

  const change = useCallback(
    (key: NativeSettingKey, value: boolean) => {
      if (!bridge || !answered.current) return;
      const id = ++changes.current;
      era.current += 1;
      pending.current.set(key, { value, id });
      show();
      const settle = (answer: NativeSettings | null) => {
        era.current += 1;
        if (pending.current.get(key)?.id === id) pending.current.delete(key);
        if (answer) answered.current = answer;
        else showToast(UPDATE_FAILED, 'error');
        show();
      };
      let sent: Promise<unknown>;
      try {
        sent = bridge.updateSettings({ [key]: value });
      } catch {
        return settle(null);
      }
      sent.then(
        (answer) => settle(parse(answer)),
        () => settle(null),
      );
    },
    [bridge, show],
  );

  const openAccessibility = useCallback(() => {
    try {
      void bridge?.openAccessibilitySettings?.()?.catch(() => undefined);
    } catch {
      // Opening the system's page is a convenience; nothing depends on it.
    }
  }, [bridge]);

  return { settings, change, openAccessibility };
}
