import { pagePlatform, shortcutLabel } from '../../shared/ui/keys';
import { Section } from './controls';

type Shortcut = readonly [action: string, keys: string];

const NAVIGATION: readonly Shortcut[] = [
  ['Open Settings', '⌘,'],
  ['Room Settings', '⇧⌘,'],
  ['Find Rooms', '⌘F'],
  ['Toggle Sidebar', '⇧⌘L'],
  ['Toggle Inspector', '⌥⌘0'],
  ['Library', '⌘L'],
  ['New Room', '⌘N'],
];

const ROOM: readonly Shortcut[] = [
  ['Add Song or Video', '⌘K'],
  ['Favourite Room', '⌘D'],
  ['Resume Last Room', '⇧⌘P'],
  ['Copy Room Link', '⇧⌘C'],
  ['Search in Settings', '/'],
  ['Close Modal', 'Esc'],
];

function ShortcutTable({
  id,
  title,
  shortcuts,
  platform,
}: {
  id: string;
  title: string;
  shortcuts: readonly Shortcut[];
  platform: string;
}) {
  return (
    <Section id={id} title={title}>
      <table class="w-full text-sm">
        <tbody class="divide-y divide-[var(--theme-border)]">
          {shortcuts.map(([action, keys]) => (
            <tr key={action}>
              <th scope="row" class="px-4 py-2 text-left font-normal">
                {action}
              </th>
              <td class="px-4 py-2 text-right">
                <kbd class="rounded border border-[var(--theme-border)] bg-white/5 px-1.5 py-0.5 font-sans text-xs">
                  {shortcutLabel(keys, platform)}
                </kbd>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </Section>
  );
}

export function ShortcutsTab() {
  const platform = pagePlatform();
  return (
    <>
      <ShortcutTable id="setting-shortcuts-navigation" title="Navigation" shortcuts={NAVIGATION} platform={platform} />
      <ShortcutTable id="setting-shortcuts-playback" title="Room & Settings" shortcuts={ROOM} platform={platform} />
    </>
  );
}
