import { SwitchRow } from './controls';
import type { NativeSettingKey, NativeSettingsView } from './nativeSettings';

const ROWS: Readonly<Record<NativeSettingKey, { id: string; title: string; description: string }>> = {
  trayIcon: {
    id: 'setting-tray-icon',
    title: 'Show system tray icon',
    description: 'Keep a Quib icon in the system tray with a Now Playing popover.',
  },
  openAtLogin: {
    id: 'setting-open-at-login',
    title: 'Open at login',
    description: 'Quib starts in the background, ready for the play key.',
  },
  defaultPlayer: {
    id: 'setting-default-player',
    title: 'Use Quib as the default music player',
    description: 'The play key reopens your last room and starts playing. Next skips.',
  },
};

/** The switch of one native setting; its value is what the native side answered last. */
export function NativeSwitch({
  native,
  name,
}: {
  native: NativeSettingsView & { settings: NonNullable<NativeSettingsView['settings']> };
  name: NativeSettingKey;
}) {
  return <SwitchRow {...ROWS[name]} checked={native.settings[name]} onChange={(on) => native.change(name, on)} />;
}

/** The view once the native side has answered, for the sections that exist only then. */
export const answered = (native: NativeSettingsView) =>
  native.settings ? (native as NativeSettingsView & { settings: NonNullable<NativeSettingsView['settings']> }) : null;
