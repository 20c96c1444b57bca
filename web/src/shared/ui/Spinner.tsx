export function Spinner() {
  return (
    <div class="flex h-full min-h-32 items-center justify-center" role="status">
      <span
        class="size-5 animate-spin rounded-full border-2 border-current border-t-transparent opacity-60"
        aria-hidden="true"
      />
      <span class="sr-only">Loading…</span>
    </div>
  );
}
