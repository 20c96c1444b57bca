import type { ComponentChildren } from 'preact';

/** A page whose content comes with later work; its route, loader and data already work. */
export function Placeholder({ title, children }: { title: string; children?: ComponentChildren }) {
  return (
    <main class="mx-auto max-w-3xl p-6" data-page={title}>
      <h1 class="text-2xl font-semibold">{title}</h1>
      {children}
    </main>
  );
}

export const titled = (title: string, robots?: string) => () =>
  robots ? [{ title }, { name: 'robots', content: robots }] : [{ title }];
