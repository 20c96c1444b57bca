import { useEffect, useRef, useState } from 'preact/hooks';
import { useFetcher } from '../../../shared/router/components';
import { buttonClass } from '../controls';
import { EmojiPicker } from './EmojiPicker';
import { isReleaseReactions, reactionCounts, reactionsAddress, type ReleaseReactions as Reactions } from './reactions';

/** What went wrong with the last load or post: the route's answer, or a load that failed outright. */
function failureText(data: unknown, error: unknown): string | null {
  if (typeof data === 'object' && data !== null && typeof (data as { error?: unknown }).error === 'string')
    return (data as { error: string }).error;
  if (error === undefined) return null;
  return error instanceof Error && error.message ? error.message : 'Couldn’t load reactions.';
}

/** The reactions to one release: counts, the user's own, and a picker to add or change it. */
export function ReleaseReactions({ version }: { version: string }) {
  const fetcher = useFetcher();
  const [reactions, setReactions] = useState<Reactions | null>(null);
  const [picking, setPicking] = useState(false);
  const addButton = useRef<HTMLButtonElement>(null);
  const load = () => void fetcher.load(reactionsAddress(version));

  useEffect(load, [version]);
  useEffect(() => {
    if (isReleaseReactions(fetcher.data)) setReactions(fetcher.data);
  }, [fetcher.data]);

  const busy = fetcher.state !== 'idle';
  const failure = busy ? null : failureText(fetcher.data, fetcher.error);
  // Focus goes back where it came from, so the keyboard user is not left on the page's top.
  const closePicker = () => {
    setPicking(false);
    addButton.current?.focus();
  };
  const pick = (emoji: string) => {
    closePicker();
    if (emoji === reactions?.selected) return;
    void fetcher.submit({ version, emoji }, { method: 'post', action: '/resources/reactions' });
  };
  const counts = reactions ? reactionCounts(reactions) : [];
  return (
    <div class="mt-3 border-t border-[var(--theme-border)] pt-3" data-release-reactions={version}>
      <ul class="flex flex-wrap items-center gap-1.5" aria-label="Reactions">
        {counts.map(({ emoji, count, mine }) => (
          <li
            key={emoji}
            class={`flex items-center gap-1 rounded-full border px-2 py-0.5 text-sm ${mine ? 'border-violet-400 bg-violet-500/20' : 'border-[var(--theme-border)] bg-white/5'}`}
            data-reaction={emoji}
          >
            <span class="emoji-glyph">{emoji}</span>
            <span class="tabular-nums text-xs opacity-80">{count}</span>
            {mine ? (
              <span class="text-xs text-violet-500" aria-label="Your reaction">
                ✓
              </span>
            ) : null}
          </li>
        ))}
        <li>
          <button
            ref={addButton}
            type="button"
            class="rounded-full border border-dashed border-[var(--theme-border)] px-2.5 py-0.5 text-sm opacity-80 hover:bg-white/5 hover:opacity-100 disabled:opacity-40"
            aria-haspopup="dialog"
            aria-expanded={picking}
            disabled={!reactions}
            aria-busy={busy}
            onClick={() => !busy && setPicking((open) => !open)}
          >
            {reactions?.selected ? 'Change reaction' : 'Add reaction'}
          </button>
          {picking && addButton.current ? (
            <EmojiPicker
              anchor={addButton.current}
              current={reactions?.selected ?? null}
              onPick={pick}
              onClose={closePicker}
            />
          ) : null}
        </li>
      </ul>
      {failure ? (
        <p class="mt-2 flex items-center gap-2 text-sm text-rose-300" role="alert">
          <span>{failure}</span>
          {reactions ? null : (
            <button type="button" class={buttonClass} onClick={load}>
              Retry
            </button>
          )}
        </p>
      ) : null}
    </div>
  );
}
