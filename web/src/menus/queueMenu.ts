import { SEPARATOR, type MenuItem } from './nativeMenu';

/** A queue item's page on its provider's site, when it has a safe one. */
export interface ProviderPage {
  name: string;
  url: string;
}

export interface QueueRowMenuState {
  /** The user may vote and no vote of theirs is pending. */
  canVote: boolean;
  isAdmin: boolean;
  page: ProviderPage | null;
}

/** The menu of a queue row (right click). */
export function queueRowItems({ canVote, isAdmin, page }: QueueRowMenuState): MenuItem[] {
  const items: MenuItem[] = [{ id: 'vote', label: 'Vote Up', enabled: canVote }, SEPARATOR];
  if (page) items.push({ id: 'open', label: `Open in ${page.name}` }, { id: 'copy', label: `Copy ${page.name} Link` });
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
  else if (id === 'open' && state.page) actions.openInBrowser(state.page.url);
  else if (id === 'copy' && state.page) actions.copyLink(state.page.url);
}
