import { useEffect, useRef, useState } from 'preact/hooks';
import type { Source } from '../../shared/api/records';
import { isMacPlatform, isSearchKey, pagePlatform } from '../../shared/ui/keys';
import type { PreferencesData } from './preferencesData';
import { AboutTab } from './about/AboutTab';
import { AgentsTab } from './AgentsTab';
import { AppearanceTab } from './AppearanceTab';
import { buttonClass } from './controls';
import { GeneralTab } from './GeneralTab';
import { useNativeSettings } from './nativeSettings';
import { PlaybackTab } from './PlaybackTab';
import { changedPreferences } from './preferences';
import { FALLBACK_NAME, useDisplayName } from './profile';
import { RemoteTab } from './RemoteTab';
import { revealSetting } from './reveal';
import { LoadedRoomTab } from './LoadedRoomTab';
import { SettingsSearchField, SettingsSearchResults, useSettingsSearch } from './SettingsSearch';
import { SETTINGS_INDEX, type SettingsEntry } from './settingsIndex';
import { ShortcutsTab } from './ShortcutsTab';
import { RESTORABLE_TABS, tabGroups, tabLabel, type SettingsTab, type TabScope } from '../../shared/ui/settingsTabs';
import { restoreDefaultPreferences, usePagePreferences } from './usePreferences';

/** The room the room tab shows, with what the page already knows of it. */
export interface SettingsRoom {
  id: string;
  name: string;
  /** The settings route's data for it, when the page has them. */
  data?: PreferencesData | null;
  /** The open room page's sources: the room's stores hold the rest. */
  providers?: readonly Source[];
}

export interface SettingsViewProps {
  tab: SettingsTab;
  onTab(tab: SettingsTab): void;
  onClose(): void;
  room: SettingsRoom | null;
  /** The settings over the home page also hold agent access. */
  agents?: boolean;
  /** The id of a setting to bring into view once shown (an address's fragment names it). */
  reveal?: string | null;
}

const DISPLAY_NAME_ENTRY = SETTINGS_INDEX.find((entry) => entry.id === 'setting-display-name')!;

const isTextField = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));

function SideList({ scope, tab, onTab }: { scope: TabScope; tab: SettingsTab; onTab(tab: SettingsTab): void }) {
  return (
    <nav aria-label="Settings sections" class="min-h-0 flex-1 overflow-y-auto px-2">
      {tabGroups(scope).map((group) => (
        <div key={group.label} class="mb-4">
          <h2 class="px-2 pb-1 text-[0.7rem] font-semibold uppercase tracking-wider opacity-50">{group.label}</h2>
          {group.tabs.map((item) => (
            <button
              key={item}
              type="button"
              class={`block w-full truncate rounded-md px-2.5 py-1.5 text-left text-sm ${item === tab ? 'bg-violet-500/20 font-medium' : 'opacity-80 hover:bg-white/5 hover:opacity-100'}`}
              aria-current={item === tab ? 'page' : undefined}
              onClick={() => onTab(item)}
            >
              {tabLabel(item, scope)}
            </button>
          ))}
        </div>
      ))}
    </nav>
  );
}

function Foot({ onOpen }: { onOpen(): void }) {
  const name = useDisplayName();
  return (
    <button
      type="button"
      class="flex items-center gap-2.5 border-t border-[var(--theme-border)] px-4 py-3 text-left hover:bg-white/5"
      onClick={onOpen}
      data-settings-foot
    >
      <span
        class="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-violet-600 text-sm font-semibold text-white"
        aria-hidden="true"
      >
        {name ? [...name][0]!.toUpperCase() : 'Q'}
      </span>
      <span class="min-w-0">
        <span class="block truncate text-sm font-medium">{name || FALLBACK_NAME}</span>
        <span class="block text-xs opacity-60">Local session</span>
      </span>
    </button>
  );
}

/** The settings: the tab list with search, the shown tab, and the way out. */
export function SettingsView({ tab, onTab, onClose, room, agents = false, reveal = null }: SettingsViewProps) {
  const scope: TabScope = { roomName: room ? room.name : null, agents };
  const search = useSettingsSearch();
  const field = useRef<HTMLInputElement>(null);
  const native = useNativeSettings();
  const platform = pagePlatform();
  const mac = isMacPlatform(platform);
  const preferences = usePagePreferences();
  const [target, setTarget] = useState<SettingsEntry | null>(null);

  const open = (entry: SettingsEntry) => {
    search.setQuery('');
    if (entry.tab !== tab) onTab(entry.tab);
    setTarget(entry);
  };

  // Only ids of the index: a fragment is outside input and must not move the focus anywhere else.
  useEffect(() => {
    const entry = reveal ? SETTINGS_INDEX.find((candidate) => candidate.id === reveal) : undefined;
    if (entry && (!entry.requiresRoom || room)) open(entry);
  }, [reveal]);

  // The element exists once its tab has rendered; a room tab may still be loading, so keep trying
  // for a little while.
  useEffect(() => {
    if (!target) return;
    let tries = 0;
    const timer = setInterval(() => {
      if (revealSetting(target) || ++tries > 40) {
        clearInterval(timer);
        setTarget(null);
      }
    }, 50);
    if (revealSetting(target)) {
      clearInterval(timer);
      setTarget(null);
    }
    return () => clearInterval(timer);
  }, [target, tab]);

  const state = useRef({ query: search.query, onClose });
  state.current = { query: search.query, onClose };
  useEffect(() => {
    // Escape bubbles: a layer inside the settings (the emoji picker) closes itself first.
    const onEscape = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.key !== 'Escape') return;
      event.preventDefault();
      if (state.current.query !== '') search.setQuery('');
      else state.current.onClose();
    };
    // The search keys are taken in capture: the frame's own Ctrl+F (the page command "search")
    // must not see them.
    const onSearchKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const slash =
        event.key === '/' && !event.ctrlKey && !event.metaKey && !event.altKey && !isTextField(event.target);
      if (!slash && !isSearchKey(event, platform)) return;
      event.preventDefault();
      event.stopPropagation();
      field.current?.focus();
      field.current?.select();
    };
    window.addEventListener('keydown', onEscape);
    window.addEventListener('keydown', onSearchKey, true);
    return () => {
      window.removeEventListener('keydown', onEscape);
      window.removeEventListener('keydown', onSearchKey, true);
    };
  }, [platform]);

  const restorable = RESTORABLE_TABS.includes(tab);
  const searching = search.query.trim() !== '';
  return (
    <div class="flex h-full min-h-0 w-full">
      <aside class="flex w-56 shrink-0 flex-col border-r border-[var(--theme-border)] bg-black/10 pt-4">
        <SettingsSearchField
          field={field}
          query={search.query}
          onQuery={search.setQuery}
          scope={scope}
          onOpen={open}
          selected={search.selected}
          onSelected={search.setSelected}
        />
        <SideList scope={scope} tab={tab} onTab={(next) => (search.setQuery(''), onTab(next))} />
        <Foot onOpen={() => open(DISPLAY_NAME_ENTRY)} />
      </aside>
      <div class="flex min-w-0 flex-1 flex-col">
        <header class="flex h-14 shrink-0 items-center gap-3 border-b border-[var(--theme-border)] px-5">
          <nav aria-label="Breadcrumb" class="flex min-w-0 flex-1 items-center gap-1.5 text-sm">
            <span class="opacity-60">Settings</span>
            <span class="opacity-40" aria-hidden="true">
              /
            </span>
            <span class="truncate font-semibold" aria-current="page">
              {tabLabel(tab, scope)}
            </span>
          </nav>
          {restorable ? (
            <button
              type="button"
              class={buttonClass}
              disabled={changedPreferences(preferences).length === 0}
              onClick={restoreDefaultPreferences}
            >
              Restore defaults
            </button>
          ) : null}
          <button
            type="button"
            class="flex h-8 w-8 items-center justify-center rounded-md hover:bg-white/10"
            aria-label="Close Settings"
            title="Close (Esc)"
            onClick={onClose}
          >
            <svg
              viewBox="0 0 16 16"
              width="14"
              height="14"
              aria-hidden="true"
              fill="none"
              stroke="currentColor"
              stroke-width="1.6"
              stroke-linecap="round"
            >
              <path d="M4 4l8 8M12 4l-8 8" />
            </svg>
          </button>
        </header>
        <div class="settings-content min-h-0 flex-1 overflow-y-auto" data-settings-tab={tab}>
          {searching ? (
            <SettingsSearchResults query={search.query} scope={scope} onOpen={open} selected={search.selected} />
          ) : (
            <div class="mx-auto max-w-2xl space-y-6 p-6">
              {tab === 'general' ? <GeneralTab native={native} mac={mac} /> : null}
              {tab === 'appearance' ? <AppearanceTab /> : null}
              {tab === 'playback' ? <PlaybackTab native={native} /> : null}
              {tab === 'remote' ? <RemoteTab /> : null}
              {tab === 'room' && room ? (
                <LoadedRoomTab
                  roomId={room.id}
                  name={room.name}
                  data={room.data ?? null}
                  {...(room.providers ? { providers: room.providers } : {})}
                />
              ) : null}
              {tab === 'shortcuts' ? <ShortcutsTab /> : null}
              {tab === 'about' ? <AboutTab /> : null}
              {tab === 'agents' ? <AgentsTab /> : null}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
