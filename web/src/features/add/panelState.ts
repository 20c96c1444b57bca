import { useRef, useState } from 'preact/hooks';
import type { ProviderPlaylist, Room, Source } from '../../shared/api/records';
import type { RoomActionAnswer } from '../room/actions';
import type { Candidate } from './links';
import { useAddQuery } from './query';
import type { RoomSources } from './texts';

export type Tab = Source | 'link' | 'ai';
export interface Search {
  query: string;
  results: Candidate[];
  error: string | null;
  searching: boolean;
  searched: boolean;
}
export type ErrorAction = 'settings' | 'adminLogin' | 'playlistAuth';
export interface ErrorLine {
  text: string;
  action?: ErrorAction;
  provider?: Source;
  playlist?: string;
}
export type Preview = { kind: 'item'; candidate: Candidate } | { kind: 'playlist'; playlist: ProviderPlaylist };
export type SignIn = 'idle' | 'waiting' | 'unconfirmed';
export interface PlaylistLink {
  provider: Source;
  value: string;
}

export const EMPTY_SEARCH: Search = { query: '', results: [], error: null, searching: false, searched: false };

export function firstTab(enabled: Source[]): Tab {
  return enabled[0] ?? 'link';
}

export const failure = (answer: RoomActionAnswer, fallback: string, extra: Partial<ErrorLine> = {}): ErrorLine => ({
  text: answer.error || fallback,
  ...(answer.errorAction && { action: answer.errorAction }),
  ...extra,
});

/** The state of one opening of the panel; the field's text outlives it in the add query. */
export function usePanelState(room: Room, sources: RoomSources) {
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
export type PanelState = ReturnType<typeof usePanelState>;

export interface Context {
  room: Room;
  sources: RoomSources;
  importOn: boolean;
  watch: boolean;
  state: PanelState;
}
