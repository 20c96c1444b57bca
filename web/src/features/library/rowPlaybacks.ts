import { useEffect, useState } from 'preact/hooks';
import type { PlaybackState } from '../../shared/api/records';
import { useRouter } from '../../shared/router/components';
import { formatDuration } from '../add/links';
import { serviceClock } from '../playback/clock';

export const PLAYBACKS_DELAY_MS = 120;
export const PLAYBACKS_REFRESH_MS = 60_000;

/** A room's playback as this page received it: `receivedAt` is the page-clock time of the answer. */
export type RowPlayback = PlaybackState & { receivedAt: number };

/** What plays in rooms whose list answer named nothing: loaded shortly after the set changes, then every minute. */
export function useRowPlaybacks(ids: string[]): Record<string, RowPlayback | null> {
  const router = useRouter();
  const key = [...new Set(ids)].sort().join(',');
  const [states, setStates] = useState<Record<string, RowPlayback | null>>({});
  useEffect(() => {
    if (!key) return;
    const fetcher = router.createFetcher();
    let live = true;
    const load = async (fresh: boolean) => {
      await fetcher.load(`/resources/playbacks?ids=${encodeURIComponent(key)}${fresh ? '&fresh=1' : ''}`);
      const answer = fetcher.getSnapshot().data as { states?: Record<string, PlaybackState | null> } | undefined;
      if (!live || !answer?.states) return;
      const receivedAt = Date.now();
      setStates((current) => {
        let changed = false;
        const next = { ...current };
        for (const [id, state] of Object.entries(answer.states!)) {
          const before = current[id];
          // Only a new item or a new playing flag replaces an entry, so rows do not re-render for nothing.
          if (
            !before ||
            !state ||
            before.currentPlaylistItem?.id !== state.currentPlaylistItem?.id ||
            before.isPlaying !== state.isPlaying
          ) {
            next[id] = state && { ...state, receivedAt };
            changed = true;
          }
        }
        return changed ? next : current;
      });
    };
    const first = setTimeout(() => void load(false), PLAYBACKS_DELAY_MS);
    const every = setInterval(() => void load(true), PLAYBACKS_REFRESH_MS);
    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(every);
      fetcher.dispose();
    };
  }, [key, router]);
  return states;
}

export function nowPlayingText(state: RowPlayback | null | undefined, now: number): string | null {
  const item = state?.currentPlaylistItem;
  if (!item) return null;
  if (!state!.isPlaying) return item.title;
  // The service's time of the state on the page's clock; the answer's arrival while that offset is unknown.
  const received = serviceClock.offset() === null ? state!.receivedAt : serviceClock.toPage(state!.serverTimeMs);
  const at = Math.min(state!.positionMs + Math.max(0, now - received), item.duration * 1000 || Infinity);
  return `${item.title} · ${formatDuration(at / 1000)}`;
}
