import { useEffect } from 'preact/hooks';
import { useDesktopUiStore } from '../../../../shared/ui/desktopUi';
import { setPlaying } from './controls';
import { usePlaybackStore } from '../../../playback/store';

export type ResumeStep = 'wait' | 'clear' | 'play';

/**
 * What a room player does with a pending "resume": a room that already plays only takes the wish
 * away; one that cannot play yet (its room or queue still loading) keeps it until it can, or until
 * the wish lapses.
 */
export function resumeStep(requested: boolean, canPlay: boolean, isPlaying: boolean): ResumeStep | null {
  if (!requested) return null;
  if (isPlaying) return 'clear';
  return canPlay ? 'play' : 'wait';
}

/** Starts the shown room once after "resume" asked for it. */
export function useResumeRequest(canPlay: boolean, active: boolean): void {
  const requested = useDesktopUiStore((s) => s.resumePlayback);
  const isPlaying = usePlaybackStore((s) => s.isPlaying);
  useEffect(() => {
    const step = active ? resumeStep(requested, canPlay, isPlaying) : null;
    if (step === null || step === 'wait') return;
    useDesktopUiStore.getState().clearResume();
    if (step === 'play') setPlaying(true);
  }, [requested, canPlay, isPlaying, active]);
}
