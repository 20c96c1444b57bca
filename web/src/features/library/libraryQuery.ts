// The library's address and its query: shared by the library page and the shell's search field, which
// must not pull the page's module into the entry chunk.
export const LIBRARY_TABS = ['discover', 'recent', 'favourites', 'mine'] as const;
export type LibraryTab = (typeof LIBRARY_TABS)[number];
export type LibraryType = 'music' | 'watch';
export const LIBRARY_QUERY_MAX = 100;

export interface LibraryQuery {
  tab: LibraryTab;
  q: string;
  type: LibraryType | null;
}

export function parseLibraryQuery(search: URLSearchParams): LibraryQuery {
  const tab = search.get('tab');
  const type = search.get('type');
  return {
    tab: LIBRARY_TABS.includes(tab as LibraryTab) ? (tab as LibraryTab) : 'discover',
    q: (search.get('q') ?? '').trim().slice(0, LIBRARY_QUERY_MAX),
    type: type === 'music' || type === 'watch' ? type : null,
  };
}

export function libraryAddress({ tab, q, type }: LibraryQuery): string {
  let address = `/library?tab=${tab}`;
  if (q) address += `&q=${encodeURIComponent(q)}`;
  if (type) address += `&type=${type}`;
  return address;
}
