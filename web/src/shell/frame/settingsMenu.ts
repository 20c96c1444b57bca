import { sendPageCommand } from '../../shared/desktop/pageCommands';
import { SERVICE_LINKS } from '../../shared/api/serviceAddresses';
import { themeStore, type ThemeId } from '../../shared/ui/theme';
import { openInBrowser, pointAbove, SEPARATOR, showMenu, type MenuItem } from '../../shared/desktop/nativeMenu';

const THEMES: { id: ThemeId; label: string }[] = [
  { id: 'auto', label: 'Auto' },
  { id: 'light', label: 'Light' },
  { id: 'dark', label: 'Dark' },
];

/** The sidebar "Settings" button's menu; `roomName` is the room whose settings it can open, if any. */
export function settingsMenuItems(roomName: string | null, theme: ThemeId): MenuItem[] {
  const items: MenuItem[] = [{ id: 'settings', label: 'Settings…', accelerator: 'CmdOrCtrl+,' }];
  if (roomName !== null)
    items.push({ id: 'room', label: `Settings for ${roomName}…`, accelerator: 'Shift+CmdOrCtrl+,' });
  items.push(
    SEPARATOR,
    {
      label: 'Appearance',
      submenu: THEMES.map(({ id, label }) => ({ type: 'radio', id: `theme:${id}`, label, checked: id === theme })),
    },
    SEPARATOR,
    { id: 'help', label: 'Quib Help' },
  );
  return items;
}

export interface SettingsMenuActions {
  command(text: string): void;
  setTheme(theme: ThemeId): void;
  openHelp(): void;
}

export function runSettingsChoice(id: string | null, actions: SettingsMenuActions): void {
  if (id === 'settings') actions.command('settings');
  else if (id === 'room') actions.command('room-settings');
  else if (id === 'help') actions.openHelp();
  else {
    const theme = THEMES.find((entry) => id === `theme:${entry.id}`);
    if (theme) actions.setTheme(theme.id);
  }
}

/** Right click on the sidebar's "Settings" button: the menu opens above the button. */
export async function openSettingsMenu(button: Element, roomName: string | null): Promise<void> {
  const theme = themeStore();
  const chosen = await showMenu(settingsMenuItems(roomName, theme.getState().themeId), pointAbove(button));
  runSettingsChoice(chosen, {
    command: (text) => sendPageCommand(text),
    setTheme: (id) => theme.getState().setTheme(id),
    openHelp: () => openInBrowser(SERVICE_LINKS.help),
  });
}
