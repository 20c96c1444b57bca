/** A route's `meta`: its document title and, where a page must stay out of search results, its robots rule. */
export const titled = (title: string, robots?: string) => () =>
  robots ? [{ title }, { name: 'robots', content: robots }] : [{ title }];
