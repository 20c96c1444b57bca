import { useState } from 'preact/hooks';
import { showToast } from '../../shared/api/toast';
import { formatDuration, providerPageOf, type Candidate } from './links';
import { PROVIDER_NAMES, RESTRICTION_NOTES } from './texts';

export function Thumb({ url }: { url: string }) {
  return url ? (
    <img src={url} alt="" class="h-10 w-16 shrink-0 rounded object-cover" loading="lazy" />
  ) : (
    <span class="h-10 w-16 shrink-0 rounded bg-white/10" aria-hidden="true" />
  );
}

export function ResultRow({
  candidate,
  added,
  pending,
  onAdd,
}: {
  candidate: Candidate;
  added: boolean;
  pending: boolean;
  onAdd(): void;
}) {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const page = providerPageOf(candidate);
  const name = PROVIDER_NAMES[candidate.source];
  const note = candidate.playbackRestriction ? RESTRICTION_NOTES[candidate.playbackRestriction] : null;
  return (
    <li
      class="relative flex items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-white/5"
      onDblClick={onAdd}
      onContextMenu={(event) => {
        event.preventDefault();
        setMenu({ x: event.offsetX, y: event.offsetY });
      }}
    >
      <Thumb url={candidate.thumbnailUrl} />
      <div class="min-w-0 flex-1">
        <p class="truncate text-sm font-medium">{candidate.title}</p>
        <p class="truncate text-xs opacity-70">
          {candidate.publisher} · {formatDuration(candidate.duration)}
          {note && (
            <span title={note} class="text-amber-300">
              {' '}
              · Restricted
            </span>
          )}
        </p>
      </div>
      <button
        type="button"
        class="h-8 w-8 shrink-0 rounded-full border border-white/15 hover:bg-white/10 disabled:opacity-50"
        aria-label={added ? 'Added to queue' : 'Add to queue'}
        disabled={added || pending}
        onClick={onAdd}
      >
        {added ? '✓' : '+'}
      </button>
      {menu && (
        <div
          role="menu"
          class="absolute right-12 top-full z-20 min-w-48 rounded-lg border border-white/10 bg-[#1e1330] p-1 text-sm text-white shadow-lg"
          onMouseLeave={() => setMenu(null)}
        >
          <button
            type="button"
            role="menuitem"
            class="block w-full rounded px-3 py-1.5 text-left hover:bg-white/10 disabled:opacity-50"
            disabled={added || pending}
            onClick={() => (setMenu(null), onAdd())}
          >
            {added ? 'Added to Queue' : 'Add to Queue'}
          </button>
          {page && (
            <>
              <hr class="my-1 border-white/10" />
              <a
                role="menuitem"
                class="block rounded px-3 py-1.5 hover:bg-white/10"
                href={page}
                target="_blank"
                rel="noopener noreferrer"
                onClick={() => setMenu(null)}
              >
                Open in {name}
              </a>
              <button
                type="button"
                role="menuitem"
                class="block w-full rounded px-3 py-1.5 text-left hover:bg-white/10"
                onClick={() => {
                  setMenu(null);
                  void navigator.clipboard?.writeText(page).then(() => showToast('Link copied', 'success'));
                }}
              >
                Copy {name} Link
              </button>
            </>
          )}
        </div>
      )}
    </li>
  );
}
