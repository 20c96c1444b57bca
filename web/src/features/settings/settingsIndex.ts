import { tabLabel, type SettingsTab, type TabScope } from '../../shared/ui/settingsTabs';

export interface SettingsEntry {
  /** The id of the element that the search scrolls to. */
  id: string;
  tab: SettingsTab;
  title: string;
  description: string;
  keywords: readonly string[];
  requiresRoom?: true;
  /** A whole section: it scrolls to the top rather than to the middle. */
  section?: true;
}

const entry = (
  id: string,
  tab: SettingsTab,
  title: string,
  description: string,
  keywords: string[],
  flags: Partial<SettingsEntry> = {},
): SettingsEntry => ({
  id,
  tab,
  title,
  description,
  keywords,
  ...flags,
});
const room = { requiresRoom: true } as const;
const section = { section: true } as const;

/** Every searchable setting, in the order the search keeps among equal scores. */
export const SETTINGS_INDEX: readonly SettingsEntry[] = [
  entry('setting-display-name', 'general', 'Display name', 'The name other listeners see in rooms and chat', [
    'name',
    'nickname',
    'profile',
    'account',
  ]),
  entry('setting-theme', 'appearance', 'Theme', 'Choose Auto, Light, or Dark appearance', [
    'dark mode',
    'light mode',
    'color',
    'colour',
    'system',
  ]),
  entry(
    'setting-artwork',
    'appearance',
    'Match cover tint color',
    'Tint the window with the colour of the playing artwork',
    ['artwork', 'album', 'colour', 'hue', 'accent'],
  ),
  entry('setting-sidebar', 'appearance', 'Show sidebar', 'Keep the room library beside every page', [
    'sidebar',
    'library',
    'layout',
    'panel',
  ]),
  entry('setting-inspector', 'appearance', 'Show inspector', 'Show the queue, chat and people column in rooms', [
    'inspector',
    'queue',
    'column',
    'layout',
    'panel',
  ]),
  entry('setting-show-chat', 'appearance', 'Show chat', 'Show the room chat on this device', [
    'chat',
    'messages',
    'conversation',
  ]),
  entry('setting-floating-player', 'playback', 'Floating player', 'Pop out a floating window when you leave a room', [
    'mini player',
    'pop out',
    'window',
    'picture',
  ]),
  entry('setting-auto-rejoin', 'playback', 'Rejoin when you come back', 'Return to the last room when Quib starts', [
    'resume',
    'reconnect',
    'startup',
    'last room',
  ]),
  entry('setting-tray-icon', 'general', 'Show tray / menu bar icon', 'Keep a Quib icon in the system tray', [
    'tray',
    'menu bar',
    'notification area',
    'icon',
    'popover',
  ]),
  entry('setting-open-at-login', 'general', 'Open at login', 'Start Quib in the background when you log in', [
    'startup',
    'autostart',
    'launch',
    'boot',
    'login',
  ]),
  entry(
    'setting-default-player',
    'playback',
    'Use Quib as the default music player',
    'Let the media keys control Quib',
    ['media keys', 'play key', 'keyboard', 'default player'],
  ),
  entry(
    'setting-remote-control',
    'remote',
    'Remote control',
    'Control playback on this device from your phone',
    ['phone', 'pairing', 'qr code', 'remote'],
    section,
  ),
  entry(
    'setting-room-mode',
    'room',
    'Room mode',
    'Server keeps playing for everyone; host lets the host lead',
    ['server', 'host', 'mode'],
    room,
  ),
  entry(
    'setting-room-skip-allowed',
    'room',
    'Only admins can skip',
    'Keep the skip button for admins',
    ['skip', 'admins', 'permissions'],
    room,
  ),
  entry(
    'setting-room-democratic-skip',
    'room',
    'Vote to skip',
    'Listeners skip together by vote',
    ['skip', 'vote', 'democratic'],
    room,
  ),
  entry(
    'setting-room-remove-on-play',
    'room',
    'Remove after playing',
    'Take items off the queue once they played',
    ['queue', 'history', 'played'],
    room,
  ),
  entry(
    'setting-room-only-admin-add',
    'room',
    'Only admins can add',
    'Keep adding to the queue for admins',
    ['add', 'queue', 'admins', 'permissions'],
    room,
  ),
  entry(
    'setting-room-allow-duplicates',
    'room',
    'Allow duplicates',
    'Let the same item be queued more than once',
    ['duplicates', 'repeat', 'queue'],
    room,
  ),
  entry(
    'setting-room-playlist-import',
    'room',
    'Playlist import',
    'Let listeners add whole playlists',
    ['playlist', 'import', 'bulk'],
    room,
  ),
  entry(
    'setting-room-sources',
    'room',
    'Sources',
    'The services this room plays from',
    ['youtube', 'soundcloud', 'providers', 'services'],
    { ...room, ...section },
  ),
  entry(
    'setting-room-public',
    'room',
    'Public room',
    'List this room in Discover',
    ['public', 'discover', 'visibility', 'listed'],
    room,
  ),
  entry(
    'setting-room-admin',
    'room',
    'Admin password',
    'Unlock or claim the room with its admin password',
    ['password', 'admin', 'claim', 'unlock', 'login'],
    { ...room, ...section },
  ),
  entry(
    'setting-shortcuts-navigation',
    'shortcuts',
    'Navigation shortcuts',
    'Keys for settings, the sidebar and the library',
    ['keyboard', 'keys', 'hotkeys', 'navigation'],
    section,
  ),
  entry(
    'setting-shortcuts-playback',
    'shortcuts',
    'Room & playback shortcuts',
    'Keys for adding, favourites and resuming',
    ['keyboard', 'keys', 'hotkeys', 'playback'],
    section,
  ),
  entry(
    'setting-about-updates',
    'about',
    'Software Update',
    'Check for and install new versions of Quib',
    ['update', 'upgrade', 'version', 'release'],
    section,
  ),
  entry(
    'setting-about-app',
    'about',
    'About Quib',
    'The version of Quib Desktop',
    ['version', 'about', 'build'],
    section,
  ),
  entry(
    'setting-about-providers',
    'about',
    'Playback services',
    'YouTube and SoundCloud in Quib',
    ['youtube', 'soundcloud', 'providers'],
    section,
  ),
  entry('setting-about-help', 'about', 'Quib Help & FAQ', 'Answers to common questions', [
    'help',
    'faq',
    'support',
    'questions',
  ]),
  entry('setting-report-issue', 'about', 'Report an issue', 'Tell us about a problem', [
    'bug',
    'feedback',
    'problem',
    'support',
  ]),
];

export interface SettingsMatch {
  entry: SettingsEntry;
  score: number;
}

export const queryWords = (query: string) => query.toLowerCase().split(/\s+/).filter(Boolean);

function wordScore(word: string, title: string, tab: string): number {
  if (title.startsWith(word)) return 6;
  if (title.includes(word)) return 4;
  if (tab.includes(word)) return 2;
  return 1;
}

/**
 * The entries that hold every word of the query, best first; equal scores keep the index's order.
 * A query without words gives no list at all (null), not an empty one.
 */
export function searchSettings(
  query: string,
  scope: TabScope,
  index: readonly SettingsEntry[] = SETTINGS_INDEX,
): SettingsMatch[] | null {
  const words = queryWords(query);
  if (words.length === 0) return null;
  const matches: SettingsMatch[] = [];
  for (const candidate of index) {
    if (candidate.requiresRoom && scope.roomName === null) continue;
    const title = candidate.title.toLowerCase();
    const tab = tabLabel(candidate.tab, scope).toLowerCase();
    const haystack = [
      title,
      candidate.description.toLowerCase(),
      tab,
      ...candidate.keywords.map((k) => k.toLowerCase()),
    ].join(' ');
    if (!words.every((word) => haystack.includes(word))) continue;
    matches.push({ entry: candidate, score: words.reduce((sum, word) => sum + wordScore(word, title, tab), 0) });
  }
  // Array.prototype.sort is stable, which keeps the index order among equals.
  return matches.sort((a, b) => b.score - a.score);
}
