import type { ProviderItem, ProviderPlaylist, Source } from '../../shared/api/records';
import { showToast } from '../../shared/api/toast';
import { sendRoomAction } from '../room/session';
import { candidateOf, newItemOf, parseProviderLink, type Candidate } from './links';
import { waitForSignIn } from './signIn';
import { addedToast, PROVIDER_NAMES, queuedText, RESULTS_STEP, SEARCH_MIN } from './texts';
import { EMPTY_SEARCH, failure, type Context, type ErrorLine, type PlaylistLink } from './panelState';

/** Submitting the field: a playlist or item link is looked up, other text searched on a source tab. */
export function lookups({ sources, importOn, state: s }: Context) {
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
export function adds({ sources, watch, state: s }: Context) {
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
