import * as v from 'valibot';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { showToast } from '../api/toast';
import { pageBridge } from '../desktop/bridge';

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

export interface SettingsBridge {
  settings(): Promise<unknown>;
  updateSettings(patch: Partial<Record<NativeSettingKey, boolean>>): Promise<unknown>;
  openAccessibilitySettings?(): Promise<unknown>;
  platform?: unknown;
}

export const UPDATE_FAILED = 'Could not update desktop settings';

export function settingsBridge(win: Window = window): SettingsBridge | null {
  const bridge = pageBridge(win);
  return bridge && typeof bridge.settings === 'function' && typeof bridge.updateSettings === 'function' ? (bridge as SettingsBridge) : null;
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
export function useNativeSettings(bridge: SettingsBridge | null = settingsBridge(), win: Window = window): NativeSettingsView {
  const [settings, setSettings] = useState<NativeSettings | null>(null);
  const shown = useRef(settings);
  shown.current = settings;
  // A read that started before a change must not overwrite the change's answer.
  const generation = useRef(0);

  useEffect(() => {
    if (!bridge) return;
    const read = () => {
      const at = ++generation.current;
      bridge.settings().then(
        (answer) => {
          const parsed = parse(answer);
          if (parsed && at === generation.current) setSettings(parsed);
        },
        () => undefined,
      );
    };
    read();
    win.addEventListener('focus', read);
    return () => win.removeEventListener('focus', read);
  }, [bridge, win]);

  const change = useCallback(
    (key: NativeSettingKey, value: boolean) => {
      const before = shown.current;
      if (!bridge || !before) return;
      const at = ++generation.current;
      setSettings({ ...before, [key]: value });
      const failed = () => {
        if (at === generation.current) setSettings(before);
        showToast(UPDATE_FAILED, 'error');
      };
      let pending: Promise<unknown>;
      try {
        pending = bridge.updateSettings({ [key]: value });
      } catch {
        return failed();
      }
      pending.then((answer) => {
        const parsed = parse(answer);
        if (!parsed) return failed();
        if (at === generation.current) setSettings(parsed);
      }, failed);
    },
    [bridge],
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
