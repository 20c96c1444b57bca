import { useEffect, useMemo, useRef } from 'preact/hooks';
import type { Room, Source } from '../../shared/api/records';
import { generationStarted, sendRoomAction, useRoomSession } from '../room/session';
import { useQueueStore, useRoomStore, roomIsAdmin } from '../room/stores';
import { roomMenuPaths } from '../room/roomMenus';
import { useNavigate } from '../../shared/router/components';
import { aiFillBlocked, PROVIDER_NAMES, roomSources, type RoomSources } from './texts';
import { isWatchRoom } from '../room/roomWords';
import { adds, lookups } from './panelActions';
import { usePanelState, type Context, type PanelState, type Tab } from './panelState';
import { roomPath } from '../../shared/storage/reminder';

/** Ctrl or ⌘ + F, or "/" outside a field, focuses the field where there is one; Escape outside it closes. */
function usePanelKeys(field: { current: HTMLInputElement | null }, focusable: boolean, close: () => void) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const inField = event.target instanceof HTMLElement && /^(INPUT|TEXTAREA|SELECT)$/.test(event.target.tagName);
      if (
        focusable &&
        (((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'f') || (event.key === '/' && !inField))
      ) {
        event.preventDefault();
        field.current?.focus();
        field.current?.select();
      } else if (event.key === 'Escape' && !inField) close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });
}

/** The tabs of the side bar, with the result count of the last search for the current text. */
function panelTabs(sources: RoomSources, searches: PanelState['searches'], text: string, importOn: boolean) {
  const tabs: { id: Tab; label: string; badge?: string }[] = [
    ...sources.available.map((source) => {
      const last = searches[source];
      const badge = sources.disabled.includes(source)
        ? 'Off'
        : last?.searched && last.query === text.trim()
          ? String(last.results.length)
          : undefined;
      return { id: source as Tab, label: PROVIDER_NAMES[source], ...(badge !== undefined && { badge }) };
    }),
    { id: 'link', label: importOn ? 'Link or Playlist' : 'Link' },
    { id: 'ai', label: 'Fill with AI' },
  ];
  return tabs;
}

/**
 * The add panel's state for one opening and what the panel does: submitting the field, searching,
 * looking links up, adding, signing in for a private playlist, and filling the queue with AI.
 */
export function useAddPanel(room: Room, providers: Source[]) {
  const navigate = useNavigate();
  const isAdmin = useRoomStore(roomIsAdmin);
  const queueSize = useQueueStore((s) => s.playlistItems.length);
  const generating = useRoomSession((s) => s.isGenerating);
  const watch = isWatchRoom(room.roomType);
  const sources = useMemo(() => roomSources(providers, room), [providers, room]);
  const importOn = room.settings.playlistImport;
  const state = usePanelState(room, sources);
  const { text, tab, searches, preview } = state;
  const field = useRef<HTMLInputElement>(null);
  const address = roomPath(room.id);
  const close = () => void navigate(address);
  const openSettings = () => void navigate(`${address}/settings`);
  const openAdminLogin = () => void navigate(roomMenuPaths(room.id).admin);

  useEffect(() => () => state.stopWait.current?.(), []);
  // A source tab that is no longer offered gives way to the first one that is.
  useEffect(() => {
    if ((tab === 'youtube' || tab === 'soundcloud') && !sources.available.includes(tab))
      state.setTab(sources.enabled[0] ?? sources.available[0] ?? 'link');
  }, [tab, sources]);

  const setText = (value: string) => {
    if (value !== text) {
      state.lookup.current++;
      state.setLooking(false);
    }
    state.setTextState(value);
    state.addQuery.set(room.id, value);
    if (!value.trim()) {
      state.setSearches({});
      state.setPreview(null);
      state.setError(null);
    }
  };

  const context: Context = { room, sources, importOn, watch, state };
  const generate = async () => {
    const trimmed = state.prompt.trim();
    if (!trimmed || state.posting) return;
    state.setPosting(true);
    const answer = await sendRoomAction({ intent: 'generatePlaylist', prompt: trimmed });
    state.setPosting(false);
    if (answer.error) return state.setError({ text: answer.error || 'Could not start playlist generation.' });
    setText('');
    generationStarted();
    close();
  };

  usePanelKeys(field, tab !== 'ai' && !(sources.disabled as Tab[]).includes(tab), close);

  const sourceTab = tab === 'youtube' || tab === 'soundcloud' ? tab : null;
  const current = sourceTab ? searches[sourceTab] : undefined;
  return {
    ...state,
    ...lookups(context),
    ...adds(context),
    setText,
    generate,
    field,
    close,
    openSettings,
    openAdminLogin,
    watch,
    itemsWord: watch ? 'videos' : 'songs',
    sources,
    importOn,
    tabs: panelTabs(sources, searches, text, importOn),
    sourceTab,
    disabledTab: !!sourceTab && sources.disabled.includes(sourceTab),
    current,
    playlistShown:
      preview?.kind === 'playlist' &&
      importOn &&
      preview.playlist.items.every((item) => sources.enabled.includes(item.source))
        ? preview.playlist
        : null,
    blocked: aiFillBlocked({
      enabled: sources.enabled.length,
      hasPassword: room.hasPassword,
      isAdmin,
      queueSize,
      maxExisting: room.roomGenerationMaxExistingPlaylistItems,
      generating,
      generationCount: room.generationCount,
      maxDaily: room.roomGenerationMaxDailyCount,
      watch,
    }),
    searchingNow: state.looking || (sourceTab !== null && !!current?.searching),
  };
}

export type AddPanel = ReturnType<typeof useAddPanel>;
