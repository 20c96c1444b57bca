import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { themeStore, useTheme, type ThemeId } from '../../shared/ui/theme';
import { useChatPreferenceStore } from '../../shared/storage/stores';
import { Section, SwitchRow } from './controls';

const THEME_CARDS: { id: ThemeId; title: string; description: string; swatch: string }[] = [
  {
    id: 'auto',
    title: 'Auto',
    description: 'Match system',
    swatch: 'linear-gradient(90deg, #f4eefb 50%, #2a1840 50%)',
  },
  { id: 'light', title: 'Light', description: 'Lavender light', swatch: '#f4eefb' },
  { id: 'dark', title: 'Dark', description: 'Plum night', swatch: '#2a1840' },
];

function ThemeCards() {
  const current = useTheme((s) => s.themeId);
  return (
    <div id="setting-theme" class="grid grid-cols-3 gap-3 p-3" role="radiogroup" aria-label="Theme" tabIndex={-1}>
      {THEME_CARDS.map((card) => (
        <button
          key={card.id}
          type="button"
          role="radio"
          aria-checked={current === card.id}
          class={`flex flex-col items-start gap-2 rounded-lg border p-2 text-left ${current === card.id ? 'border-violet-400 bg-violet-500/15' : 'border-[var(--theme-border)] hover:bg-white/5'}`}
          onClick={() => themeStore().getState().setTheme(card.id)}
        >
          <span class="h-12 w-full rounded-md border border-black/10" style={{ background: card.swatch }} />
          <span class="text-sm font-medium">{card.title}</span>
          <span class="text-xs opacity-70">{card.description}</span>
        </button>
      ))}
    </div>
  );
}

export function AppearanceTab() {
  const ui = useDesktopUiStore();
  const showChat = useChatPreferenceStore((s) => s.enabled);
  return (
    <>
      <Section title="Theme">
        <ThemeCards />
      </Section>
      <Section>
        <SwitchRow
          id="setting-artwork"
          title="Match cover tint color"
          description="Tint the window with the colour of the playing artwork."
          checked={ui.matchCoverColor}
          onChange={(on) => ui.setMatchCoverColor(on)}
        />
      </Section>
      <Section title="Workspace">
        <SwitchRow
          id="setting-sidebar"
          title="Show sidebar"
          checked={ui.sidebarOpen}
          onChange={(on) => ui.setSidebarOpen(on)}
        />
        <SwitchRow
          id="setting-inspector"
          title="Show inspector"
          checked={ui.inspectorOpen}
          onChange={(on) => ui.setInspectorOpen(on)}
        />
        <SwitchRow
          id="setting-show-chat"
          title="Show chat"
          checked={showChat}
          onChange={(on) => useChatPreferenceStore.getState().setEnabled(on)}
        />
      </Section>
    </>
  );
}
