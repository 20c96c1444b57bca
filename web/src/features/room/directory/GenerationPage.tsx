import { useEffect, useMemo, useState } from 'preact/hooks';
import type { Generation } from '../../../shared/api/records';

import { useLocation, useNavigate, useRouter } from '../../../shared/router/components';
import { clearGeneration, readGeneration, type GenerationRoomType } from '../../../shared/storage/local';
import { buttonClass, PageColumn } from './ui';
import { isWatchRoom, roomTypeOfParam } from '../roomWords';
import { roomPath } from '../../../shared/storage/reminder';

export const POLL_MS = 2_000;
export const GENERATION_GONE = 'This generation is no longer available. Return to your prompt to try again.';

type Answer = Generation | { status: 'missing' } | { error: string } | undefined;

export const validGenerationId = (id: string) => /^[1-9][0-9]*$/.test(id);

/** Where "Back to playlist prompt" goes, in the desktop program or in a browser. */
export function promptAddress(roomType: GenerationRoomType, desktop: boolean): string {
  if (desktop) return isWatchRoom(roomType) ? '/rooms/create?ai=1&type=watch' : '/rooms/create?ai=1';
  return isWatchRoom(roomType) ? '/?type=watch&mode=ai' : '/?mode=ai';
}

export function GenerationPage() {
  const location = useLocation();
  const navigate = useNavigate();
  const router = useRouter();
  const query = useMemo(() => new URLSearchParams(location.search), [location.search]);
  const id = query.get('id') ?? '';
  const roomType: GenerationRoomType = roomTypeOfParam(query.get('type'));
  const [answer, setAnswer] = useState<Answer>(undefined);
  const failedAtOnce = !validGenerationId(id);

  useEffect(() => {
    if (failedAtOnce) return;
    setAnswer(undefined);
    const fetcher = router.createFetcher();
    let live = true;
    let running = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      if (!live || running || document.visibilityState !== 'visible') return;
      running = true;
      clearTimeout(timer);
      await fetcher.load(`/resources/generations?id=${encodeURIComponent(id)}`);
      running = false;
      if (!live) return;
      const next = fetcher.getSnapshot().data as Answer;
      setAnswer(next);
      const done = next && ('roomId' in next ? !!next.roomId : false);
      const failed = next && 'status' in next && (next.status === 'missing' || next.status === 'failed');
      if (!done && !failed) timer = setTimeout(() => void poll(), POLL_MS);
    };
    const onVisible = () => {
      if (document.visibilityState === 'visible') void poll();
    };
    void poll();
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      live = false;
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', onVisible);
      fetcher.dispose();
    };
  }, [id, failedAtOnce, router]);

  const generation = answer && 'id' in answer ? answer : null;
  const failed =
    failedAtOnce ||
    (answer !== undefined && 'status' in answer && (answer.status === 'missing' || answer.status === 'failed'));

  useEffect(() => {
    if (failed || !generation?.roomId) return;
    clearGeneration(roomType, id);
    void navigate(roomPath(generation.roomId), { replace: true });
  }, [failed, generation, roomType, id, navigate]);

  const backToPrompt = () => {
    const stored = readGeneration(roomType);
    const prompt = stored && stored.id === id ? stored.prompt : '';
    clearGeneration(roomType, id);
    void navigate(promptAddress(roomType, document.documentElement.dataset.shell === 'desktop'), {
      replace: true,
      state: { generationPrompt: prompt },
    });
  };

  if (failed) {
    const text = (generation?.status === 'failed' && generation.error) || GENERATION_GONE;
    return (
      <PageColumn page="Generating your playlist" title="The playlist could not be made">
        <p role="alert" class="text-sm opacity-80">
          {text}
        </p>
        <button type="button" class={buttonClass} onClick={backToPrompt}>
          Back to playlist prompt
        </button>
      </PageColumn>
    );
  }
  const prompt = readGeneration(roomType)?.prompt;
  return (
    <PageColumn page="Generating your playlist" title="Generating your playlist">
      <div class="flex items-center gap-3" role="status">
        <span
          class="h-5 w-5 animate-spin rounded-full border-2 border-violet-400 border-t-transparent"
          aria-hidden="true"
        />
        <span class="text-sm">
          Quib is picking {isWatchRoom(roomType) ? 'videos' : 'songs'} for your room. This takes a moment.
        </span>
      </div>
      {prompt && (
        <p class="rounded-lg border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] p-3 text-sm italic">
          “{prompt}”
        </p>
      )}
      {answer && 'error' in answer && <p class="text-xs opacity-70">{answer.error} Still trying…</p>}
    </PageColumn>
  );
}
