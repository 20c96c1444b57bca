import type { ComponentChildren } from 'preact';
import type { Room, Source } from '../../shared/api/records';
import { formatDuration } from './links';
import { ResultRow, Thumb } from './ResultRow';
import { AI_EXAMPLES, PLAYLIST_SHOWN, PROVIDER_NAMES, playlistFooter, RESTRICTION_NOTES, RESULTS_STEP } from './texts';
import type { AddPanel } from './useAddPanel';

export const button =
  'rounded-lg bg-violet-600 px-3 py-1.5 text-sm font-semibold text-white hover:bg-violet-500 disabled:opacity-50';
export const quiet = 'rounded-lg border border-white/15 px-3 py-1.5 text-sm hover:bg-white/10 disabled:opacity-50';

interface TabProps {
  panel: AddPanel;
  room: Room;
}

function Card({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button
      type="button"
      class="rounded-xl border border-white/10 bg-white/5 p-3 text-left text-sm hover:bg-white/10"
      onClick={onClick}
    >
      {label}
    </button>
  );
}

function Empty({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <div class="py-10 text-center">
      <p class="font-semibold">{title}</p>
      {children}
    </div>
  );
}

export function AiTab({ panel, room }: TabProps) {
  const { blocked, prompt, setPrompt, posting } = panel;
  return (
    <section aria-label="Fill with AI" class="space-y-3">
      <h3 class="font-semibold">Build a queue with AI</h3>
      {blocked ? (
        <p class="text-sm opacity-80">
          {blocked.text}{' '}
          {blocked.adminLogin && (
            <button type="button" class="underline" onClick={panel.openAdminLogin}>
              Log In as Admin…
            </button>
          )}
        </p>
      ) : (
        <form
          class="space-y-3"
          onSubmit={(event) => {
            event.preventDefault();
            void panel.generate();
          }}
        >
          <label class="block text-sm" for="ai-prompt">
            Describe what to add
          </label>
          <textarea
            id="ai-prompt"
            class="min-h-20 w-full rounded-lg border border-white/15 bg-black/20 px-3 py-2 text-sm"
            maxLength={300}
            placeholder={AI_EXAMPLES[room.roomType][0]}
            value={prompt}
            onInput={(event) => setPrompt(event.currentTarget.value)}
          />
          <div class="flex flex-wrap items-center gap-2 text-xs">
            <span class="opacity-70">Try</span>
            {AI_EXAMPLES[room.roomType].map((example) => (
              <button
                key={example}
                type="button"
                class="rounded-full border border-white/15 px-2 py-1 hover:bg-white/10"
                onClick={() => setPrompt(example)}
              >
                {example}
              </button>
            ))}
          </div>
          <button type="submit" class={button} disabled={posting || !prompt.trim()}>
            {posting ? 'Generating…' : 'Generate'}
          </button>
        </form>
      )}
    </section>
  );
}

export function NoSources({ panel }: { panel: AddPanel }) {
  return (
    <Empty title="No sources enabled">
      <p class="mt-1 text-sm opacity-70">Enable a source in Room Settings to search or import items.</p>
      <button type="button" class={`${quiet} mt-3`} onClick={panel.openSettings}>
        Open Room Settings…
      </button>
    </Empty>
  );
}

export function SourceOff({ panel, room, source }: TabProps & { source: Source }) {
  const name = PROVIDER_NAMES[source];
  return (
    <Empty title={`${name} is off`}>
      <p class="mt-1 text-sm opacity-70">Queue sources are controlled per room in Room Settings.</p>
      <div class="mt-3">
        <Card label={`Enable ${name} for ${room.name}`} onClick={panel.openSettings} />
      </div>
    </Empty>
  );
}

export function ItemPreview({ panel }: { panel: AddPanel }) {
  if (panel.preview?.kind !== 'item') return null;
  const c = panel.preview.candidate;
  const { adding, added } = panel;
  const note = c.playbackRestriction ? RESTRICTION_NOTES[c.playbackRestriction] : null;
  return (
    <section aria-label="Ready to add" class="rounded-xl border border-white/10 bg-white/5 p-4">
      <h3 class="mb-3 text-xs font-semibold uppercase tracking-wide opacity-70">Ready to add</h3>
      <div class="flex items-center gap-3">
        <Thumb url={c.thumbnailUrl} />
        <div class="min-w-0 flex-1">
          <p class="truncate font-medium">{c.title}</p>
          <p class="truncate text-xs opacity-70">
            {c.publisher} · {formatDuration(c.duration)}
          </p>
          {note && <p class="text-xs text-amber-300">{note}</p>}
        </div>
        <button
          type="button"
          class={button}
          disabled={adding !== null || added.has(c.id)}
          onClick={() => void panel.add(c)}
        >
          {adding === c.id ? 'Adding…' : added.has(c.id) ? 'Added to Queue' : 'Add to Queue'}
        </button>
      </div>
    </section>
  );
}

export function PlaylistPreview({ panel }: { panel: AddPanel }) {
  const playlist = panel.playlistShown;
  if (!playlist) return null;
  const count = playlist.items.length;
  return (
    <section aria-label="Playlist" class="rounded-xl border border-white/10 bg-white/5 p-4">
      <div class="flex items-center justify-between gap-3">
        <div>
          <h3 class="font-semibold">{playlist.title || 'Playlist'}</h3>
          <p class="text-xs opacity-70">
            {count.toLocaleString('en-US')} {panel.itemsWord} ready to add
          </p>
        </div>
        <button
          type="button"
          class={button}
          disabled={count === 0 || panel.adding !== null}
          onClick={() => void panel.addAll(playlist)}
        >
          Add All {count.toLocaleString('en-US')}
        </button>
      </div>
      <ol class="mt-3 max-h-72 space-y-1 overflow-auto text-sm">
        {playlist.items.slice(0, PLAYLIST_SHOWN).map((item, index) => (
          <li key={`${item.id}-${index}`} class="flex gap-2">
            <span class="w-6 shrink-0 text-right opacity-50">{index + 1}</span>
            <span class="truncate">{item.title}</span>
          </li>
        ))}
      </ol>
      <p class="mt-3 text-xs opacity-70">{playlistFooter(playlist, panel.watch)}</p>
    </section>
  );
}

export function SearchResults({ panel, source }: { panel: AddPanel; source: Source }) {
  const current = panel.searches[source];
  if (!current) return null;
  const name = PROVIDER_NAMES[source];
  if (current.searching)
    return (
      <p role="status" class="py-6 text-sm opacity-70">
        Searching {name}…
      </p>
    );
  if (current.error)
    return (
      <p role="alert" class="py-6 text-sm">
        {current.error}{' '}
        <button type="button" class="underline" onClick={() => void panel.search(source, current.query)}>
          Retry
        </button>
      </p>
    );
  if (current.results.length === 0)
    return (
      <p class="py-6 text-sm opacity-70">
        No {name} results for “{current.query}”.
      </p>
    );
  const limit = panel.shown[source] ?? RESULTS_STEP;
  const remaining = current.results.length - limit;
  return (
    <section aria-label={`${name} results`}>
      <h3 class="mb-2 text-xs font-semibold uppercase tracking-wide opacity-70">
        {name} · {current.results.length}
      </h3>
      <ul>
        {current.results.slice(0, limit).map((candidate) => (
          <ResultRow
            key={candidate.id}
            candidate={candidate}
            added={panel.added.has(candidate.id)}
            pending={panel.adding !== null}
            onAdd={() => void panel.add(candidate)}
          />
        ))}
      </ul>
      {remaining > 0 && (
        <button
          type="button"
          class={`${quiet} mt-2 w-full`}
          onClick={() => panel.setShown((s) => ({ ...s, [source]: limit + RESULTS_STEP }))}
        >
          Show More Results ({remaining} remaining)
        </button>
      )}
      <p class="mt-3 text-xs opacity-60">Click + or double-click a row to add. Right-click for more options.</p>
    </section>
  );
}

export function SearchStart({ panel, room, source }: TabProps & { source: Source }) {
  const name = PROVIDER_NAMES[source];
  return (
    <div class="space-y-3 py-4">
      <p class="font-semibold">Search {name}</p>
      <p class="text-sm opacity-70">
        Type at least 3 characters and press Enter or click Search to search {name}, or paste a link directly.
      </p>
      <div class="grid gap-2 sm:grid-cols-2">
        <Card
          label={panel.importOn ? 'Paste a link or playlist' : 'Paste a link'}
          onClick={() => panel.setTab('link')}
        />
        <Card label="Fill queue with AI" onClick={() => panel.setTab('ai')} />
        {panel.sources.disabled.map((disabled) => (
          <Card label={`Enable ${PROVIDER_NAMES[disabled]} for ${room.name}`} onClick={panel.openSettings} />
        ))}
      </div>
    </div>
  );
}

export function LinkStart({ panel }: { panel: AddPanel }) {
  return (
    <div class="space-y-3 py-4">
      <p class="font-semibold">Paste a link</p>
      <div class="grid gap-2 sm:grid-cols-2">
        {panel.sources.enabled.map((source) => (
          <div key={source} class="rounded-xl border border-white/10 bg-white/5 p-3 text-sm">
            {PROVIDER_NAMES[source]} {panel.importOn ? 'video, track or playlist link' : 'link'}
          </div>
        ))}
      </div>
    </div>
  );
}
