import { sidebarUpdateEntry, runUpdateAction } from './updateControls';
import { useUpdateState } from './updateState';

/** The sidebar's line about a found, downloading or installing update; a click on a found one installs it. */
export function SidebarUpdateEntry() {
  const { bridge, state } = useUpdateState();
  const entry = bridge ? sidebarUpdateEntry(state) : null;
  if (!bridge || !entry) return null;
  return (
    <button
      type="button"
      class="mx-2 mb-2 flex items-start gap-2.5 rounded-lg border border-violet-400/40 bg-violet-500/15 px-3 py-2 text-left enabled:hover:bg-violet-500/25 disabled:cursor-default"
      disabled={!entry.enabled}
      onClick={() => void runUpdateAction(bridge, state?.status)}
      data-update-entry={state?.status}
    >
      <span aria-hidden="true" class="mt-0.5 text-violet-500">
        ↓
      </span>
      <span class="min-w-0 flex-1">
        <span class="block truncate text-sm font-medium">{entry.title}</span>
        {entry.detail ? <span class="block truncate text-xs opacity-70">{entry.detail}</span> : null}
      </span>
    </button>
  );
}
