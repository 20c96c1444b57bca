import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ProviderItem, ProviderPlaylist, Room, Source } from '../api/records';
import { authorizationLink } from '../api/service';
import { showToast } from '../api/toast';
import type { RoomActionAnswer } from '../room/actions';
import { generationStarted, sendRoomAction, useRoomSession } from '../room/session';
import { useQueueStore, useRoomStore } from '../room/stores';
import { roomMenuPaths } from '../menus/roomMenus';
import { useNavigate } from '../router/components';
import { candidateOf, formatDuration, newItemOf, parseProviderLink, providerPageOf, type Candidate } from './links';
import { useAddQuery } from './query';
import { waitForSignIn } from './signIn';
import {
  addedToast,
  AI_EXAMPLES,
  aiFillBlocked,
  PLAYLIST_SHOWN,
  PROVIDER_NAMES,
  playlistFooter,
  queuedText,
  RESTRICTION_NOTES,
  RESULTS_STEP,
  roomSources,
  SEARCH_MIN,
} from './texts';

type Tab = Source | 'link' | 'ai';
interface Search {
  query: string;
  results: Candidate[];
  error: string | null;
  searching: boolean;
  searched: boolean;
}
type ErrorAction = 'settings' | 'adminLogin' | 'playlistAuth';
interface ErrorLine {
  text: string;
  action?: ErrorAction;
  provider?: Source;
  playlist?: string;
}
type Preview = { kind: 'item'; candidate: Candidate } | { kind: 'playlist'; playlist: ProviderPlaylist };

const EMPTY_SEARCH: Search = { query: '', results: [], error: null, searching: false, searched: false };
const button = 'rounded-lg bg-violet-600 px-3 py-1.5 text-sm font-semibold text-white hover:bg-violet-500 disabled:opacity-50';
const quiet = 'rounded-lg border border-white/15 px-3 py-1.5 text-sm hover:bg-white/10 disabled:opacity-50';

function firstTab(enabled: Source[]): Tab {
  return enabled[0] ?? 'link';
}

function Thumb({ url }: { url: string }) {
  return url ? <img src={url} alt="" class="h-10 w-16 shrink-0 rounded object-cover" loading="lazy" /> : <span class="h-10 w-16 shrink-0 rounded bg-white/10" aria-hidden="true" />;
}

function ResultRow({ candidate, added, pending, onAdd }: { candidate: Candidate; added: boolean; pending: boolean; onAdd(): void }) {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const page = providerPageOf(candidate);
  const name = PROVIDER_NAMES[candidate.source];
  const note = candidate.playbackRestriction ? RESTRICTION_NOTES[candidate.playbackRestriction] : null;
  return (
    <li
      class="relative flex items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-white/5"
      onDblClick={onAdd}
      onContextMenu={(event) => {
        event.preventDefault();
        setMenu({ x: event.offsetX, y: event.offsetY });
      }}
    >
      <Thumb url={candidate.thumbnailUrl} />
      <div class="min-w-0 flex-1">
        <p class="truncate text-sm font-medium">{candidate.title}</p>
        <p class="truncate text-xs opacity-70">
          {candidate.publisher} · {formatDuration(candidate.duration)}
          {note && (
            <span title={note} class="text-amber-300">
              {' '}
              · Restricted
            </span>
          )}
        </p>
      </div>
      <button type="button" class="h-8 w-8 shrink-0 rounded-full border border-white/15 hover:bg-white/10 disabled:opacity-50" aria-label={added ? 'Added to queue' : 'Add to queue'} disabled={added || pending} onClick={onAdd}>
        {added ? '✓' : '+'}
      </button>
      {menu && (
        <div role="menu" class="absolute right-12 top-full z-20 min-w-48 rounded-lg border border-white/10 bg-[#1e1330] p-1 text-sm text-white shadow-lg" onMouseLeave={() => setMenu(null)}>
          <button type="button" role="menuitem" class="block w-full rounded px-3 py-1.5 text-left hover:bg-white/10 disabled:opacity-50" disabled={added || pending} onClick={() => (setMenu(null), onAdd())}>
            {added ? 'Added to Queue' : 'Add to Queue'}
          </button>
          {page && (
            <>
              <hr class="my-1 border-white/10" />
              <a role="menuitem" class="block rounded px-3 py-1.5 hover:bg-white/10" href={page} target="_blank" rel="noopener noreferrer" onClick={() => setMenu(null)}>
                Open in {name}
              </a>
              <button
                type="button"
                role="menuitem"
                class="block w-full rounded px-3 py-1.5 text-left hover:bg-white/10"
                onClick={() => {
                  setMenu(null);
                  void navigator.clipboard?.writeText(page).then(() => showToast('Link copied', 'success'));
                }}
              >
                Copy {name} Link
              </button>
            </>
          )}
        </div>
      )}
    </li>
  );
}

/** The room's add panel: search the providers, paste a link or playlist, or fill the queue with AI. */
export function DesktopAddPage({ room, providers }: { room: Room; providers: Source[] }) {
  const navigate = useNavigate();
  const isAdmin = useRoomStore((s) => s.isAdmin);
  const queueSize = useQueueStore((s) => s.playlistItems.length);
  const generating = useRoomSession((s) => s.isGenerating);
  const watch = room.roomType === 'WATCH';
  const itemWord = watch ? 'video' : 'song';
  const itemsWord = watch ? 'videos' : 'songs';
  const sources = useMemo(() => roomSources(providers, room), [providers, room]);
  const importOn = room.settings.playlistImport;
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
  const addingNow = useRef<string | null>(null);
  const addedIds = useRef(new Set<string>());
  const [signIn, setSignIn] = useState<'idle' | 'waiting' | 'unconfirmed'>('idle');
  const [prompt, setPrompt] = useState('');
  const [posting, setPosting] = useState(false);
  const channel = useRef('');
  const stopWait = useRef<(() => void) | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const lastPlaylist = useRef<Parameters<typeof lookUpPlaylist>[0] | null>(null);
  const roomPath = `/${encodeURIComponent(room.id)}`;
  const close = () => void navigate(roomPath);
  const openSettings = () => void navigate(`${roomPath}/settings`);
  const openAdminLogin = () => void navigate(roomMenuPaths(room.id).admin);
  // Raised by every lookup and every change of the text: only the answer for the current text counts.
  const lookup = useRef(0);

  useEffect(() => () => stopWait.current?.(), []);
  // A source tab that is no longer offered gives way to the first one that is.
  useEffect(() => {
    if ((tab === 'youtube' || tab === 'soundcloud') && !sources.available.includes(tab)) setTab(sources.enabled[0] ?? sources.available[0] ?? 'link');
  }, [tab, sources]);

  const setText = (value: string) => {
    if (value !== text) {
      lookup.current++;
      setLooking(false);
    }
    setTextState(value);
    addQuery.set(room.id, value);
    if (!value.trim()) {
      setSearches({});
      setPreview(null);
      setError(null);
    }
  };

  const notEnabled = (provider: Source): ErrorLine => ({
    text: `${PROVIDER_NAMES[provider]} is not enabled in this room.`,
    ...(sources.disabled.includes(provider) && { action: 'settings' as const }),
  });

  const clearForLookup = () => {
    setError(null);
    setPreview(null);
  };

  const failure = (answer: RoomActionAnswer, fallback: string, extra: Partial<ErrorLine> = {}): ErrorLine => ({
    text: answer.error || fallback,
    ...(answer.errorAction && { action: answer.errorAction }),
    ...extra,
  });

  async function lookUpPlaylist(link: { provider: Source; value: string }, authorization?: string) {
    lastPlaylist.current = link;
    if (!authorization) channel.current = crypto.randomUUID();
    clearForLookup();
    setLooking(true);
    const mine = ++lookup.current;
    const answer = await sendRoomAction({
      intent: 'providerPlaylist',
      provider: link.provider,
      playlist: link.value,
      ...(authorization && { playlistAuthorization: authorization }),
    });
    if (mine !== lookup.current) return;
    setLooking(false);
    if (answer.error) return setError(failure(answer, 'Could not load this playlist.', { provider: link.provider, playlist: link.value }));
    if (answer.intent === 'providerItem' && answer.item) return setPreview({ kind: 'item', candidate: candidateOf(answer.item as ProviderItem) });
    setSignIn('idle');
    setPreview({ kind: 'playlist', playlist: answer.playlist as ProviderPlaylist });
  }

  async function lookUpItem(payload: Record<string, unknown>) {
    clearForLookup();
    setLooking(true);
    const mine = ++lookup.current;
    const answer = await sendRoomAction({ intent: 'providerItem', ...payload });
    if (mine !== lookup.current) return;
    setLooking(false);
    if (answer.error || !answer.item) return setError(failure(answer, 'Could not load this link.'));
    setPreview({ kind: 'item', candidate: candidateOf(answer.item as ProviderItem) });
  }

  async function search(source: Source, query: string) {
    clearForLookup();
    setShown((s) => ({ ...s, [source]: RESULTS_STEP }));
    setSearches((s) => ({ ...s, [source]: { ...EMPTY_SEARCH, query, searching: true } }));
    const answer = await sendRoomAction({ intent: 'search', prompt: query, provider: source });
    const results = Array.isArray(answer.searchResults) ? (answer.searchResults as ProviderItem[]).map(candidateOf) : [];
    setSearches((s) => {
      if (s[source]?.query !== query) return s;
      return { ...s, [source]: { query, results, error: answer.error ? answer.error || `Could not search ${PROVIDER_NAMES[source]}.` : null, searching: false, searched: true } };
    });
  }

  const submit = () => {
    const trimmed = text.trim();
    if (!trimmed) return;
    const link = parseProviderLink(trimmed, { playlistImport: importOn });
    if (link?.kind === 'playlist') {
      if (!importOn) return setError({ text: 'Playlist importing is disabled in this room.' });
      if (!sources.enabled.includes(link.provider)) return setError(notEnabled(link.provider));
      stopWait.current?.();
      setSignIn('idle');
      return void lookUpPlaylist({ provider: link.provider, value: link.provider === 'youtube' ? link.sourceId : link.providerUrl });
    }
    if (link?.kind === 'item') {
      if (!sources.enabled.includes(link.provider)) return setError(notEnabled(link.provider));
      return void lookUpItem(link.provider === 'youtube' ? { provider: 'youtube', sourceId: link.sourceId } : { provider: 'soundcloud', providerUrl: link.providerUrl });
    }
    if (tab === 'link' || tab === 'ai') {
      return setError({ text: `Paste a valid ${sources.enabled.map((s) => PROVIDER_NAMES[s]).join(' or ')} link.` });
    }
    if (trimmed.length < SEARCH_MIN) return setError({ text: 'Enter at least 3 characters to search.' });
    void search(tab, trimmed);
  };

  const add = async (candidate: Candidate) => {
    // The refs, not the rendered state: two clicks can come before the panel renders again.
    if (!sources.enabled.includes(candidate.source) || addingNow.current !== null || addedIds.current.has(candidate.id)) return;
    addingNow.current = candidate.id;
    setAdding(candidate.id);
    const answer = await sendRoomAction({ intent: 'addPlaylistItem', playlistItem: newItemOf(candidate) });
    addingNow.current = null;
    setAdding(null);
    if (answer.error) return setError(failure(answer, `Failed to add ${itemWord} to queue`));
    addedIds.current.add(candidate.id);
    setAdded(new Set(addedIds.current));
    const toast = addedToast(answer.addPlaylistItem?.outcome, watch);
    showToast(toast.text, toast.type);
  };

  const addAll = async (playlist: ProviderPlaylist) => {
    if (playlist.items.length === 0 || addingNow.current !== null || playlist.items.some((item) => !sources.enabled.includes(item.source))) return;
    addingNow.current = 'playlist';
    setAdding('playlist');
    const answer = await sendRoomAction({ intent: 'addPlaylist', playlist: playlist.items.map((item) => newItemOf(candidateOf(item))) });
    addingNow.current = null;
    setAdding(null);
    if (answer.error) return setError(failure(answer, 'Failed to add playlist to queue'));
    const queued = (answer.addPlaylist as { queuedCount?: number } | undefined)?.queuedCount ?? playlist.items.length;
    showToast(queuedText(queued, watch), 'success');
    setPreview(null);
  };

  const authenticate = () => {
    stopWait.current?.();
    setSignIn('waiting');
    const key = `web-${channel.current}`;
    const link = lastPlaylist.current;
    stopWait.current = waitForSignIn(
      key,
      () => link && void lookUpPlaylist(link, key),
      () => setSignIn('unconfirmed'),
    );
  };
  const retryAfterSignIn = () => {
    stopWait.current?.();
    const link = lastPlaylist.current;
    if (link) void lookUpPlaylist(link, `web-${channel.current}`);
  };

  const generate = async () => {
    const trimmed = prompt.trim();
    if (!trimmed || posting) return;
    setPosting(true);
    const answer = await sendRoomAction({ intent: 'generatePlaylist', prompt: trimmed });
    setPosting(false);
    if (answer.error) return setError({ text: answer.error || 'Could not start playlist generation.' });
    setText('');
    generationStarted();
    close();
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const inField = event.target instanceof HTMLElement && /^(INPUT|TEXTAREA|SELECT)$/.test(event.target.tagName);
      const focusable = tab !== 'ai' && !(sources.disabled as Tab[]).includes(tab);
      if (focusable && (((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'f') || (event.key === '/' && !inField))) {
        event.preventDefault();
        field.current?.focus();
        field.current?.select();
      } else if (event.key === 'Escape' && !inField) close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  const tabs: { id: Tab; label: string; badge?: string }[] = [
    ...sources.available.map((source) => {
      const last = searches[source];
      const badge = sources.disabled.includes(source) ? 'Off' : last?.searched && last.query === text.trim() ? String(last.results.length) : undefined;
      return { id: source as Tab, label: PROVIDER_NAMES[source], ...(badge !== undefined && { badge }) };
    }),
    { id: 'link', label: importOn ? 'Link or Playlist' : 'Link' },
    { id: 'ai', label: 'Fill with AI' },
  ];
  const sourceTab = tab === 'youtube' || tab === 'soundcloud' ? tab : null;
  const disabledTab = sourceTab && sources.disabled.includes(sourceTab);
  const current = sourceTab ? searches[sourceTab] : undefined;
  const playlistShown = preview?.kind === 'playlist' && importOn && preview.playlist.items.every((item) => sources.enabled.includes(item.source)) ? preview.playlist : null;
  const blocked = aiFillBlocked({
    enabled: sources.enabled.length,
    hasPassword: room.hasPassword,
    isAdmin,
    queueSize,
    maxExisting: room.roomGenerationMaxExistingPlaylistItems,
    generating,
    generationCount: room.generationCount,
    maxDaily: room.roomGenerationMaxDailyCount,
    watch,
  });

  const card = (label: string, onClick: () => void) => (
    <button type="button" class="rounded-xl border border-white/10 bg-white/5 p-3 text-left text-sm hover:bg-white/10" onClick={onClick}>
      {label}
    </button>
  );

  const body = () => {
    if (tab === 'ai') {
      return (
        <section aria-label="Fill with AI" class="space-y-3">
          <h3 class="font-semibold">Build a queue with AI</h3>
          {blocked ? (
            <p class="text-sm opacity-80">
              {blocked.text}{' '}
              {blocked.adminLogin && (
                <button type="button" class="underline" onClick={openAdminLogin}>
                  Log In as Admin…
                </button>
              )}
            </p>
          ) : (
            <form
              class="space-y-3"
              onSubmit={(event) => {
                event.preventDefault();
                void generate();
              }}
            >
              <label class="block text-sm" for="ai-prompt">
                Describe what to add
              </label>
              <textarea id="ai-prompt" class="min-h-20 w-full rounded-lg border border-white/15 bg-black/20 px-3 py-2 text-sm" maxLength={300} placeholder={AI_EXAMPLES[room.roomType][0]} value={prompt} onInput={(event) => setPrompt(event.currentTarget.value)} />
              <div class="flex flex-wrap items-center gap-2 text-xs">
                <span class="opacity-70">Try</span>
                {AI_EXAMPLES[room.roomType].map((example) => (
                  <button key={example} type="button" class="rounded-full border border-white/15 px-2 py-1 hover:bg-white/10" onClick={() => setPrompt(example)}>
                    {example}
                  </button>
                ))}
              </div>
              <button type="submit" class={button} disabled={posting || !prompt.trim()}>
                {posting ? 'Generating…' : 'Generate'}
              </button>
            </form>
          )}
        </section>
      );
    }
    if (sources.enabled.length === 0 && tab !== 'link') {
      return (
        <div class="py-10 text-center">
          <p class="font-semibold">No sources enabled</p>
          <p class="mt-1 text-sm opacity-70">Enable a source in Room Settings to search or import items.</p>
          <button type="button" class={`${quiet} mt-3`} onClick={openSettings}>
            Open Room Settings…
          </button>
        </div>
      );
    }
    if (sourceTab && disabledTab) {
      const name = PROVIDER_NAMES[sourceTab];
      return (
        <div class="py-10 text-center">
          <p class="font-semibold">{name} is off</p>
          <p class="mt-1 text-sm opacity-70">Queue sources are controlled per room in Room Settings.</p>
          <div class="mt-3">{card(`Enable ${name} for ${room.name}`, openSettings)}</div>
        </div>
      );
    }
    if (looking) return <p role="status" class="py-6 text-sm opacity-70">Loading link preview…</p>;
    if (preview?.kind === 'item') {
      const c = preview.candidate;
      const note = c.playbackRestriction ? RESTRICTION_NOTES[c.playbackRestriction] : null;
      return (
        <section aria-label="Ready to add" class="rounded-xl border border-white/10 bg-white/5 p-4">
          <h3 class="mb-3 text-xs font-semibold uppercase tracking-wide opacity-70">Ready to add</h3>
          <div class="flex items-center gap-3">
            <Thumb url={c.thumbnailUrl} />
            <div class="min-w-0 flex-1">
              <p class="truncate font-medium">{c.title}</p>
              <p class="truncate text-xs opacity-70">
                {c.publisher} · {formatDuration(c.duration)}
              </p>
              {note && <p class="text-xs text-amber-300">{note}</p>}
            </div>
            <button type="button" class={button} disabled={adding !== null || added.has(c.id)} onClick={() => void add(c)}>
              {adding === c.id ? 'Adding…' : added.has(c.id) ? 'Added to Queue' : 'Add to Queue'}
            </button>
          </div>
        </section>
      );
    }
    if (playlistShown) {
      const count = playlistShown.items.length;
      return (
        <section aria-label="Playlist" class="rounded-xl border border-white/10 bg-white/5 p-4">
          <div class="flex items-center justify-between gap-3">
            <div>
              <h3 class="font-semibold">{playlistShown.title || 'Playlist'}</h3>
              <p class="text-xs opacity-70">
                {count.toLocaleString('en-US')} {itemsWord} ready to add
              </p>
            </div>
            <button type="button" class={button} disabled={count === 0 || adding !== null} onClick={() => void addAll(playlistShown)}>
              Add All {count.toLocaleString('en-US')}
            </button>
          </div>
          <ol class="mt-3 max-h-72 space-y-1 overflow-auto text-sm">
            {playlistShown.items.slice(0, PLAYLIST_SHOWN).map((item, index) => (
              <li key={`${item.id}-${index}`} class="flex gap-2">
                <span class="w-6 shrink-0 text-right opacity-50">{index + 1}</span>
                <span class="truncate">{item.title}</span>
              </li>
            ))}
          </ol>
          <p class="mt-3 text-xs opacity-70">{playlistFooter(playlistShown, watch)}</p>
        </section>
      );
    }
    if (sourceTab && current) {
      const name = PROVIDER_NAMES[sourceTab];
      if (current.searching) return <p role="status" class="py-6 text-sm opacity-70">Searching {name}…</p>;
      if (current.error)
        return (
          <p role="alert" class="py-6 text-sm">
            {current.error}{' '}
            <button type="button" class="underline" onClick={() => void search(sourceTab, current.query)}>
              Retry
            </button>
          </p>
        );
      if (current.results.length === 0) return <p class="py-6 text-sm opacity-70">No {name} results for “{current.query}”.</p>;
      const limit = shown[sourceTab] ?? RESULTS_STEP;
      const remaining = current.results.length - limit;
      return (
        <section aria-label={`${name} results`}>
          <h3 class="mb-2 text-xs font-semibold uppercase tracking-wide opacity-70">
            {name} · {current.results.length}
          </h3>
          <ul>
            {current.results.slice(0, limit).map((candidate) => (
              <ResultRow key={candidate.id} candidate={candidate} added={added.has(candidate.id)} pending={adding !== null} onAdd={() => void add(candidate)} />
            ))}
          </ul>
          {remaining > 0 && (
            <button type="button" class={`${quiet} mt-2 w-full`} onClick={() => setShown((s) => ({ ...s, [sourceTab]: limit + RESULTS_STEP }))}>
              Show More Results ({remaining} remaining)
            </button>
          )}
          <p class="mt-3 text-xs opacity-60">Click + or double-click a row to add. Right-click for more options.</p>
        </section>
      );
    }
    if (sourceTab) {
      const name = PROVIDER_NAMES[sourceTab];
      return (
        <div class="space-y-3 py-4">
          <p class="font-semibold">Search {name}</p>
          <p class="text-sm opacity-70">Type at least 3 characters and press Enter or click Search to search {name}, or paste a link directly.</p>
          <div class="grid gap-2 sm:grid-cols-2">
            {card(importOn ? 'Paste a link or playlist' : 'Paste a link', () => setTab('link'))}
            {card('Fill queue with AI', () => setTab('ai'))}
            {sources.disabled.map((source) => card(`Enable ${PROVIDER_NAMES[source]} for ${room.name}`, openSettings))}
          </div>
        </div>
      );
    }
    return (
      <div class="space-y-3 py-4">
        <p class="font-semibold">Paste a link</p>
        <div class="grid gap-2 sm:grid-cols-2">
          {sources.enabled.map((source) => (
            <div key={source} class="rounded-xl border border-white/10 bg-white/5 p-3 text-sm">
              {PROVIDER_NAMES[source]} {importOn ? 'video, track or playlist link' : 'link'}
            </div>
          ))}
        </div>
      </div>
    );
  };

  const searchingNow = looking || (sourceTab !== null && !!current?.searching);
  return (
    <div class="fixed inset-0 z-40 flex items-stretch justify-end bg-black/50" onClick={(event) => event.target === event.currentTarget && close()} data-room-panel="add">
      <section role="dialog" aria-label="Add to queue" class="flex w-full max-w-3xl flex-col bg-[#1e1330] text-white shadow-2xl">
        <header class="flex items-center gap-3 border-b border-white/10 px-5 py-3">
          <h2 class="text-lg font-semibold">Add to Queue</h2>
          <span class="text-xs opacity-70">{added.size} added</span>
          <button type="button" class="ml-auto rounded px-2 py-1 hover:bg-white/10" title="Close (Esc)" aria-label="Close" onClick={close}>
            ✕
          </button>
        </header>
        <div class="flex min-h-0 flex-1">
          <aside class="w-44 shrink-0 border-r border-white/10 p-3 text-sm">
            <p class="truncate font-medium">{room.name}</p>
            <p class="text-xs opacity-70">{added.size > 0 ? `${added.size} added this session` : `Queueing ${itemsWord}`}</p>
            <nav class="mt-4 flex flex-col gap-1" role="tablist" aria-label="Add from">
              {tabs.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  role="tab"
                  aria-selected={tab === t.id}
                  class={`flex items-center justify-between rounded-lg px-3 py-2 text-left ${tab === t.id ? 'bg-white/10 font-semibold' : 'hover:bg-white/5'}`}
                  onClick={() => setTab(t.id)}
                >
                  <span>{t.label}</span>
                  {t.badge && <span class="rounded-full bg-white/10 px-1.5 text-[10px]">{t.badge}</span>}
                </button>
              ))}
            </nav>
          </aside>
          <div class="min-w-0 flex-1 overflow-auto p-5">
            {tab !== 'ai' && !disabledTab && (
              <form
                class="flex gap-2"
                onSubmit={(event) => {
                  event.preventDefault();
                  submit();
                }}
              >
                <input
                  ref={field}
                  class="w-full rounded-lg border border-white/15 bg-black/20 px-3 py-2 text-sm outline-none focus:border-violet-400"
                  aria-label={tab === 'link' ? 'Paste a link' : `Search ${PROVIDER_NAMES[tab as Source]}`}
                  placeholder={tab === 'link' ? 'Paste a YouTube or SoundCloud link' : `Search ${PROVIDER_NAMES[tab as Source]} or paste a link`}
                  value={text}
                  autoFocus
                  onInput={(event) => setText(event.currentTarget.value)}
                  onKeyDown={(event) => {
                    if (event.key !== 'Escape') return;
                    event.preventDefault();
                    if (text) setText('');
                    else close();
                  }}
                />
                <button type="submit" class={button} disabled={searchingNow}>
                  {searchingNow ? 'Searching…' : 'Search'}
                </button>
              </form>
            )}
            {error && (
              <p role="alert" class="mt-3 rounded-lg bg-red-500/15 px-3 py-2 text-sm">
                {error.text}{' '}
                {error.action === 'settings' && (
                  <button type="button" class="underline" onClick={openSettings}>
                    Open Room Settings…
                  </button>
                )}
                {error.action === 'adminLogin' && (
                  <button type="button" class="underline" onClick={openAdminLogin}>
                    Log In as Admin…
                  </button>
                )}
                {error.action === 'playlistAuth' && error.provider && error.playlist && (
                  <>
                    <a class="underline" href={authorizationLink(error.provider, error.playlist, { flow: 'web', channel: channel.current })} target="_blank" rel="noopener noreferrer" onClick={authenticate}>
                      Authenticate…
                    </a>
                    {signIn !== 'idle' && (
                      <span class="mt-2 block text-xs">
                        {signIn === 'waiting' ? 'Finish signing in, then come back here. ' : 'Sign-in was not confirmed. '}
                        <button type="button" class="underline" onClick={retryAfterSignIn}>
                          I have signed in, load the playlist
                        </button>
                      </span>
                    )}
                  </>
                )}
              </p>
            )}
            {sourceTab === 'soundcloud' && !disabledTab && <p class="mt-3 text-xs opacity-60">Some SoundCloud searches may return empty results due to rights or copyright restrictions.</p>}
            <div class="mt-4">{body()}</div>
          </div>
        </div>
      </section>
    </div>
  );
}
