import type { RefObject } from 'preact';
import { useState } from 'preact/hooks';
import { Icon } from '../../shared/ui/icons';
import { searchSettings, type SettingsEntry } from './settingsIndex';
import { tabLabel, type TabScope } from '../../shared/ui/settingsTabs';

export const SEARCH_FIELD_ID = 'settings-search';

interface SettingsSearchProps {
  query: string;
  onQuery(query: string): void;
  scope: TabScope;
  onOpen(entry: SettingsEntry): void;
  field: RefObject<HTMLInputElement | null>;
}

/** The search field; its results replace the tab while the query has words. */
export function SettingsSearchField({
  query,
  onQuery,
  scope,
  onOpen,
  field,
  selected,
  onSelected,
}: SettingsSearchProps & { selected: number; onSelected(index: number): void }) {
  const results = searchSettings(query, scope);
  const onKeyDown = (event: KeyboardEvent) => {
    if (!results || results.length === 0) return;
    const count = results.length;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      onSelected((selected + (event.key === 'ArrowDown' ? 1 : count - 1)) % count);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      onOpen(results[Math.min(selected, count - 1)]!.entry);
    }
  };
  return (
    <label class="relative mx-3 mb-3 flex items-center">
      <span class="pointer-events-none absolute left-2.5 opacity-50">
        <Icon name="search" size={14} />
      </span>
      <input
        ref={field}
        id={SEARCH_FIELD_ID}
        type="search"
        placeholder="Search"
        aria-label="Search settings"
        aria-controls="settings-search-results"
        class="h-8 w-full rounded-md border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] pl-8 pr-2 text-sm outline-none focus:border-violet-400"
        value={query}
        onInput={(event) => {
          onQuery(event.currentTarget.value);
          onSelected(0);
        }}
        onKeyDown={onKeyDown}
      />
    </label>
  );
}

export function SettingsSearchResults({
  query,
  scope,
  onOpen,
  selected,
}: Omit<SettingsSearchProps, 'onQuery' | 'field'> & { selected: number }) {
  const results = searchSettings(query, scope);
  if (!results) return null;
  if (results.length === 0) return <p class="p-6 text-sm opacity-70">No settings found</p>;
  return (
    <ul id="settings-search-results" role="listbox" aria-label="Search results" class="space-y-1 p-2">
      {results.map(({ entry }, index) => (
        <li key={entry.id} role="option" aria-selected={index === selected}>
          <button
            type="button"
            tabIndex={-1}
            class={`w-full rounded-lg px-3 py-2 text-left ${index === selected ? 'bg-violet-500/20' : 'hover:bg-white/5'}`}
            onClick={() => onOpen(entry)}
          >
            <span class="block text-sm font-medium">{entry.title}</span>
            <span class="block text-xs opacity-70">
              {tabLabel(entry.tab, scope)} · {entry.description}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}

/** The search's state, shared by its field and its results. */
export function useSettingsSearch() {
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  return { query, setQuery, selected, setSelected };
}
