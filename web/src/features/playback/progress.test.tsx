import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaylistItem } from '../../shared/api/records';
import { mountView } from '../../test/dom';
import { itemRecord } from '../../test/service';
import { clockText, nextRedrawDelay, progressView, useProgressWriter } from './progress';
import { usePlaybackStore } from './store';

describe('progress text', () => {
  it.each([
    { ms: 0, text: '0:00' },
    { ms: 999, text: '0:00' },
    { ms: 61_000, text: '1:01' },
    { ms: 3_725_000, text: '62:05' },
    { ms: -5, text: '0:00' },
    { ms: Number.NaN, text: '0:00' },
  ])('$ms ms reads $text', ({ ms, text }) => {
    expect(clockText(ms)).toBe(text);
  });

  it.each([
    { name: 'no duration', position: 12_000, duration: 0, view: { elapsed: '0:00', duration: '0:00', fraction: 0 } },
    {
      name: 'no item',
      position: 12_000,
      duration: undefined,
      view: { elapsed: '0:00', duration: '0:00', fraction: 0 },
    },
    { name: 'half way', position: 90_000, duration: 180, view: { elapsed: '1:30', duration: '3:00', fraction: 0.5 } },
    {
      name: 'past the end',
      position: 200_000,
      duration: 180,
      view: { elapsed: '3:00', duration: '3:00', fraction: 1 },
    },
  ])('$name', ({ position, duration, view }) => {
    expect(progressView(position, duration)).toEqual(view);
  });

  it.each([
    { position: 0, delay: 1_000 },
    { position: 12_250, delay: 750 },
    { position: 12_950, delay: 100 },
    { position: 12_999, delay: 100 },
  ])('at $position ms the next redraw is $delay ms away', ({ position, delay }) => {
    expect(nextRedrawDelay(position)).toBe(delay);
  });
});

function ProgressProbe() {
  const { elapsed, duration, bar } = useProgressWriter();
  return (
    <p>
      <span ref={elapsed} data-elapsed />
      <span ref={duration} data-duration />
      <span ref={bar} data-bar />
    </p>
  );
}

describe('the progress writer', () => {
  const item = { ...(itemRecord('p') as PlaylistItem), duration: 300 };
  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 });
    // As on the desktop: the store does not tick, only the writer's own timer runs.
    usePlaybackStore.getState().setPositionUpdates('host-only');
    usePlaybackStore.getState().clearPlaybackState();
  });
  afterEach(() => {
    usePlaybackStore.getState().clearPlaybackState();
    usePlaybackStore.getState().setPositionUpdates('continuous');
    vi.useRealTimers();
  });

  const play = (playing: boolean) =>
    act(() =>
      usePlaybackStore.getState().resetPlaybackState(
        {
          currentPlaylistItem: item,
          isPlaying: playing,
          positionMs: 10_500,
          updatedAt: new Date().toISOString(),
          serverTimeMs: Date.now(),
        },
        'server',
      ),
    );

  it('redraws at each whole second while playing and stops while paused or hidden', () => {
    const view = mountView(<ProgressProbe />);
    const elapsed = () => view.container.querySelector('[data-elapsed]')!.textContent;
    play(true);
    expect(elapsed()).toBe('0:10');
    act(() => void vi.advanceTimersByTime(499));
    expect(elapsed()).toBe('0:10');
    act(() => void vi.advanceTimersByTime(2));
    expect(elapsed()).toBe('0:11');
    act(() => void vi.advanceTimersByTime(3_000));
    expect(elapsed()).toBe('0:14');
    expect(view.container.querySelector('[data-duration]')!.textContent).toBe('5:00');

    play(false);
    const paused = elapsed();
    act(() => void vi.advanceTimersByTime(5_000));
    expect(elapsed()).toBe(paused);
    expect(vi.getTimerCount()).toBe(0);

    play(true);
    const hidden = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(vi.getTimerCount()).toBe(0);
    hidden.mockRestore();
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(vi.getTimerCount()).toBe(1);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('shows "0:00" twice without an item', () => {
    const view = mountView(<ProgressProbe />);
    expect(view.container.querySelector('[data-elapsed]')!.textContent).toBe('0:00');
    expect(view.container.querySelector('[data-duration]')!.textContent).toBe('0:00');
    view.unmount();
  });
});
