import { useEffect } from 'preact/hooks';

const LIBRARY_TITLES: Record<string, string> = {
  discover: 'Discover',
  recent: 'Recent Rooms',
  favourites: 'Favourite Rooms',
  mine: 'My Rooms',
};

export const APP_TITLE = 'Quib';

const fold = (text: string) => text.replace(/\s+/g, ' ').trim();

/** The window's title for a page address and the room open on it, if any. */
export function documentTitle(pathname: string, search: string, roomName: string | null | undefined): string {
  if (pathname === '/library') {
    const tab = new URLSearchParams(search).get('tab') ?? 'discover';
    return LIBRARY_TITLES[tab] ?? 'Discover';
  }
  if (pathname === '/rooms/create') return 'New Room · Quib';
  if (pathname === '/preferences') return 'Settings';
  const name = roomName ? fold(roomName) : '';
  return name || APP_TITLE;
}

/**
 * Keeps the document's title at `title`: route modules and the players may write their own into the
 * head, and the native window shows whatever the document says.
 */
export function useDocumentTitle(title: string, doc: Document = document): void {
  useEffect(() => {
    const wanted = fold(title);
    const apply = () => {
      if (doc.title !== wanted) doc.title = wanted;
    };
    apply();
    const observer = new MutationObserver(apply);
    observer.observe(doc.head, { childList: true, subtree: true, characterData: true });
    return () => observer.disconnect();
  }, [title, doc]);
}
