import type { PlaylistItem } from '../../shared/api/records';
import { providerLinkOf, type ProviderLink } from '../players/providerLinks';
import { removePlaylistItem, useRoomSession, votePlaylistItem } from '../room/session';
import { useRoomStore, roomIsAdmin } from '../room/stores';
import { copyWithToast } from '../share/shareLink';
import { openInBrowser, SEPARATOR, showMenu, type MenuItem } from '../../shared/desktop/nativeMenu';

export interface QueueRowMenuState {
  /** The user may vote and no vote of theirs is pending. */
  canVote: boolean;
  isAdmin: boolean;
  /** The item's page on its provider's site, when it has a safe one. */
  link: ProviderLink | null;
}

/** The menu of a queue row (right click). */
export function queueRowItems({ canVote, isAdmin, link }: QueueRowMenuState): MenuItem[] {
  const items: MenuItem[] = [{ id: 'vote', label: 'Vote Up', enabled: canVote }, SEPARATOR];
  if (link) items.push({ id: 'open', label: `Open in ${link.name}` }, { id: 'copy', label: `Copy ${link.name} Link` });
  if (isAdmin) items.push(SEPARATOR, { id: 'remove', label: 'Remove from Queue' });
  return items;
}

export interface QueueRowActions {
  vote(): void;
  remove(): void;
  openInBrowser(url: string): void;
  copyLink(url: string): void;
}

/** Carries out a choice; an entry the menu did not offer does nothing, whatever id arrives. */
export function runQueueRowChoice(id: string | null, state: QueueRowMenuState, actions: QueueRowActions): void {
  if (id === 'vote' && state.canVote) actions.vote();
  else if (id === 'remove' && state.isAdmin) actions.remove();
  else if (id === 'open' && state.link) actions.openInBrowser(state.link.url);
  else if (id === 'copy' && state.link) actions.copyLink(state.link.url);
}

/** Right click on a queue row: the menu opens at the pointer. */
async function openQueueRowMenu(item: Pick<PlaylistItem, 'id'>, state: QueueRowMenuState): Promise<void> {
  const chosen = await showMenu(queueRowItems(state));
  runQueueRowChoice(chosen, state, {
    vote: () => void votePlaylistItem(item.id),
    remove: () => void removePlaylistItem(item.id),
    openInBrowser: (url) => openInBrowser(url),
    copyLink: (url) => void copyWithToast(url),
  });
}

/** A room view's handler for right clicks on its queue rows; `restricted` as the view knows it. */
export function queueRowMenuHandler(restricted: boolean) {
  return (item: PlaylistItem, event: MouseEvent) => {
    event.preventDefault();
    const canVote = !restricted && !useRoomSession.getState().votePending;
    void openQueueRowMenu(item, { canVote, isAdmin: roomIsAdmin(useRoomStore.getState()), link: providerLinkOf(item) });
  };
}
