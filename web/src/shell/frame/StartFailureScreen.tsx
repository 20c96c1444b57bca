/** What shows when the interface could not start at all. */
export function StartFailureScreen() {
  // Without the fragment: a link that differs from the address only in its fragment scrolls, it does not load.
  const here = typeof location === 'undefined' ? '/' : location.pathname + location.search;
  return (
    <div role="alert" class="fixed inset-0 flex flex-col items-center justify-center gap-4 p-8 text-center">
      <h1 class="text-2xl font-semibold">Quib couldn't finish loading</h1>
      <p class="max-w-md opacity-80">
        A connection problem or an update may have interrupted this page. Reload to try again.
      </p>
      <div class="flex gap-3">
        <a class="rounded-md bg-white/10 px-4 py-2" href={here}>
          Reload page
        </a>
        <a class="rounded-md px-4 py-2 underline" href="/">
          Return home
        </a>
      </div>
    </div>
  );
}
