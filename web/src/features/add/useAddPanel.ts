import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ProviderItem, ProviderPlaylist, Room, Source } from '../../shared/api/records';
import { showToast } from '../../shared/api/toast';
import type { RoomActionAnswer } from '../room/actions';
import { generationStarted, sendRoomAction, useRoomSession } from '../room/session';
import { useQueueStore, useRoomStore, roomIsAdmin } from '../room/stores';
import { roomMenuPaths } from '../room/roomMenus';
import { useNavigate } from '../../shared/router/components';
import { candidateOf, newItemOf, parseProviderLink, type Candidate } from './links';
import { useAddQuery } from './query';
import { waitForSignIn } from './signIn';
import {
  addedToast,
  aiFillBlocked,
  PROVIDER_NAMES,
  queuedText,
  RESULTS_STEP,
  roomSources,
  SEARCH_MIN,
  type RoomSources,
} from './texts';
import { isWatchRoom } from '../room/roomWords';
import { roomPath } from '../../shared/storage/reminder';

export type Tab = Source | 'link' | 'ai';
export interface Search {
  query: string;
  results: Candidate[];
  error: string | null;
  searching: boolean;
  searched: boolean;
}
type ErrorAction = 'settings' | 'adminLogin' | 'playlistAuth';
export interface ErrorLine {
  text: string;
  action?: ErrorAction;
  provider?: Source;
  playlist?: string;
}
export type Preview = { kind: 'item'; candidate: Candidate } | { kind: 'playlist'; playlist: ProviderPlaylist };
export type SignIn = 'idle' | 'waiting' | 'unconfirmed';
interface PlaylistLink {
  provider: Source;
  value: string;
}

const EMPTY_SEARCH: Search = { query: '', results: [], error: null, searching: false, searched: false };

function firstTab(enabled: Source[]): Tab {
  return enabled[0] ?? 'link';
}

const failure = (answer: RoomActionAnswer, fallback: string, extra: Partial<ErrorLine> = {}): ErrorLine => ({
  text: answer.error || fallback,
  ...(answer.errorAction && { action: answer.errorAction }),
  ...extra,
});

/** The state of one opening of the panel; the field's text outlives it in the add query. */
function usePanelState(room: Room, sources: RoomSources) {
  const addQuery = useAddQuery();
  const [text, setTextState] = useState(() => addQuery.forRoom(room.id));
  const [tab, setTab] = useState<Tab>(() => firstTab(sources.enabled));
  const [searches, setSearches] = useState<Partial<Record<Source, Search>>>({});
  const [shown, setShown] = useState<Partial<Record<Source, number>>>({});
  const [preview, setPreview] = useState<Preview | null>(null);
  const [looking, setLooking] = useState(false);
  const [error, setError] = useState<ErrorLine | null>(null);
  const [added, setAdded] = useState<Set<string>>(() => new Set());
  const [adding, setAdding] = useState<string | null>(null);
  const [signIn, setSignIn] = useState<SignIn>('idle');
  const [prompt, setPrompt] = useState('');
  const [posting, setPosting] = useState(false);
  return {
    addQuery,
    text,
    setTextState,
    tab,
    setTab,
    searches,
    setSearches,
    shown,
    setShown,
    preview,
    setPreview,
    looking,
    setLooking,
    error,
    setError,
    added,
    setAdded,
    adding,
    setAdding,
    signIn,
    setSignIn,
    prompt,
    setPrompt,
    posting,
    setPosting,
    // The refs, not the rendered state, guard the adds: two clicks can come before the panel renders again.
    addingNow: useRef<string | null>(null),
    addedIds: useRef(new Set<string>()),
    channel: useRef(''),
    stopWait: useRef<(() => void) | null>(null),
    lastPlaylist: useRef<PlaylistLink | null>(null),
    // Raised by every lookup and every change of the text: only the answer for the current text counts.
    lookup: useRef(0),
  };
}
type PanelState = ReturnType<typeof usePanelState>;

interface Context {
  room: Room;
  sources: RoomSources;
  importOn: boolean;
  watch: boolean;
  state: PanelState;
}

/** Submitting the field: a playlist or item link is looked up, other text searched on a source tab. */
function lookups({ sources, importOn, state: s }: Context) {
  const notEnabled = (provider: Source): ErrorLine => ({
    text: `${PROVIDER_NAMES[provider]} is not enabled in this room.`,
    ...(sources.disabled.includes(provider) && { action: 'settings' as const }),
  });

  const clearForLookup = () => {
    s.setError(null);
    s.setPreview(null);
  };

  async function lookUpPlaylist(link: PlaylistLink, authorization?: string) {
    s.lastPlaylist.current = link;
    if (!authorization) s.channel.current = crypto.randomUUID();
    clearForLookup();
    s.setLooking(true);
    const mine = ++s.lookup.current;
    const answer = await sendRoomAction({
      intent: 'providerPlaylist',
      provider: link.provider,
      playlist: link.value,
      ...(authorization && { playlistAuthorization: authorization }),
    });
    if (mine !== s.lookup.current) return;
    s.setLooking(false);
    if (answer.error)
      return s.setError(
        failure(answer, 'Could not load this playlist.', { provider: link.provider, playlist: link.value }),
      );
    if (answer.intent === 'providerItem' && answer.item)
      return s.setPreview({ kind: 'item', candidate: candidateOf(answer.item as ProviderItem) });
    s.setSignIn('idle');
    s.setPreview({ kind: 'playlist', playlist: answer.playlist as ProviderPlaylist });
  }

  async function lookUpItem(payload: Record<string, unknown>) {
    clearForLookup();
    s.setLooking(true);
    const mine = ++s.lookup.current;
    const answer = await sendRoomAction({ intent: 'providerItem', ...payload });
    if (mine !== s.lookup.current) return;
    s.setLooking(false);
    if (answer.error || !answer.item) return s.setError(failure(answer, 'Could not load this link.'));
    s.setPreview({ kind: 'item', candidate: candidateOf(answer.item as ProviderItem) });
  }

  async function search(source: Source, query: string) {
    clearForLookup();
    s.setShown((shown) => ({ ...shown, [source]: RESULTS_STEP }));
    s.setSearches((searches) => ({ ...searches, [source]: { ...EMPTY_SEARCH, query, searching: true } }));
    const answer = await sendRoomAction({ intent: 'search', prompt: query, provider: source });
    const results = Array.isArray(answer.searchResults)
      ? (answer.searchResults as ProviderItem[]).map(candidateOf)
      : [];
    s.setSearches((searches) => {
      if (searches[source]?.query !== query) return searches;
      const error = answer.error ? answer.error || `Could not search ${PROVIDER_NAMES[source]}.` : null;
      return { ...searches, [source]: { query, results, error, searching: false, searched: true } };
    });
  }

  const submit = () => {
    const trimmed = s.text.trim();
    if (!trimmed) return;
    const link = parseProviderLink(trimmed, { playlistImport: importOn });
    if (link?.kind === 'playlist') {
      if (!importOn) return s.setError({ text: 'Playlist importing is disabled in this room.' });
      if (!sources.enabled.includes(link.provider)) return s.setError(notEnabled(link.provider));
      s.stopWait.current?.();
      s.setSignIn('idle');
      return void lookUpPlaylist({
        provider: link.provider,
        value: link.provider === 'youtube' ? link.sourceId : link.providerUrl,
      });
    }
    if (link?.kind === 'item') {
      if (!sources.enabled.includes(link.provider)) return s.setError(notEnabled(link.provider));
      return void lookUpItem(
        link.provider === 'youtube'
          ? { provider: 'youtube', sourceId: link.sourceId }
          : { provider: 'soundcloud', providerUrl: link.providerUrl },
      );
    }
    if (s.tab === 'link' || s.tab === 'ai') {
      return s.setError({
        text: `Paste a valid ${sources.enabled.map((source) => PROVIDER_NAMES[source]).join(' or ')} link.`,
      });
    }
    if (trimmed.length < SEARCH_MIN) return s.setError({ text: 'Enter at least 3 characters to search.' });
    void search(s.tab, trimmed);
  };

  const authenticate = () => {
    s.stopWait.current?.();
    s.setSignIn('waiting');
    const key = `web-${s.channel.current}`;
    const link = s.lastPlaylist.current;
    s.stopWait.current = waitForSignIn(
      key,
      () => link && void lookUpPlaylist(link, key),
      () => s.setSignIn('unconfirmed'),
    );
  };
  const retryAfterSignIn = () => {
    s.stopWait.current?.();
    const link = s.lastPlaylist.current;
    if (link) void lookUpPlaylist(link, `web-${s.channel.current}`);
  };

  return { search, submit, authenticate, retryAfterSignIn };
}

/** Adding one candidate or a whole playlist: one add in flight, each candidate once per opening. */
function adds({ sources, watch, state: s }: Context) {
  const add = async (candidate: Candidate) => {
    if (
      !sources.enabled.includes(candidate.source) ||
      s.addingNow.current !== null ||
      s.addedIds.current.has(candidate.id)
    )
      return;
    s.addingNow.current = candidate.id;
    s.setAdding(candidate.id);
    const answer = await sendRoomAction({ intent: 'addPlaylistItem', playlistItem: newItemOf(candidate) });
    s.addingNow.current = null;
    s.setAdding(null);
    if (answer.error) return s.setError(failure(answer, `Failed to add ${watch ? 'video' : 'song'} to queue`));
    s.addedIds.current.add(candidate.id);
    s.setAdded(new Set(s.addedIds.current));
    const toast = addedToast(answer.addPlaylistItem?.outcome, watch);
    showToast(toast.text, toast.type);
  };

  const addAll = async (playlist: ProviderPlaylist) => {
    if (
      playlist.items.length === 0 ||
      s.addingNow.current !== null ||
      playlist.items.some((item) => !sources.enabled.includes(item.source))
    )
      return;
    s.addingNow.current = 'playlist';
    s.setAdding('playlist');
    const answer = await sendRoomAction({
      intent: 'addPlaylist',
      playlist: playlist.items.map((item) => newItemOf(candidateOf(item))),
    });
    s.addingNow.current = null;
    s.setAdding(null);
    if (answer.error) return s.setError(failure(answer, 'Failed to add playlist to queue'));
    const queued = (answer.addPlaylist as { queuedCount?: number } | undefined)?.queuedCount ?? playlist.items.length;
    showToast(queuedText(queued, watch), 'success');
    s.setPreview(null);
  };

  return { add, addAll };
}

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
