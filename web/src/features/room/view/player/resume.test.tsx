import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Room } from '../../../../shared/api/records';
import { useDesktopUiStore } from '../../../../shared/ui/desktopUi';
import { useRoomStore } from '../../stores';
import { mountView } from '../../../../test/dom';
import { roomRecord } from '../../../../test/service';
import { resumeStep, useResumeRequest } from './resume';
import { usePlaybackStore } from '../../../playback/store';

describe('a pending resume', () => {
  it.each([
    { name: 'nothing asked', requested: false, canPlay: true, isPlaying: false, step: null },
    { name: 'a room that can play', requested: true, canPlay: true, isPlaying: false, step: 'play' },
    { name: 'a room already playing', requested: true, canPlay: true, isPlaying: true, step: 'clear' },
    { name: 'a playing room the user cannot control', requested: true, canPlay: false, isPlaying: true, step: 'clear' },
    { name: 'a room still loading', requested: true, canPlay: false, isPlaying: false, step: 'wait' },
  ])('$name: $step', ({ requested, canPlay, isPlaying, step }) => {
    expect(resumeStep(requested, canPlay, isPlaying)).toBe(step);
  });
});

function Player({ canPlay, active }: { canPlay: boolean; active: boolean }) {
  useResumeRequest(canPlay, active);
  return null;
}

describe('the room player and "resume"', () => {
  beforeEach(() => {
    useRoomStore.getState().reset();
    useRoomStore.getState().setRoom({ ...(roomRecord('r1') as unknown as Room), mode: 'server' });
    usePlaybackStore.getState().setLocalPlayingState(false, 'server');
  });
  afterEach(() => useDesktopUiStore.getState().clearResume());

  it('keeps the wish while the room cannot play, then plays once and clears it', () => {
    act(() => useDesktopUiStore.getState().requestResume());
    const view = mountView(<Player canPlay={false} active />);
    expect(useDesktopUiStore.getState().resumePlayback).toBe(true);
    expect(usePlaybackStore.getState().isPlaying).toBe(false);
    act(() => view.rerender(<Player canPlay active />));
    expect(useDesktopUiStore.getState().resumePlayback).toBe(false);
    expect(usePlaybackStore.getState().isPlaying).toBe(true);
    view.unmount();
  });

  it('leaves the wish to the shown room when this player is minimised', () => {
    const view = mountView(<Player canPlay active={false} />);
    act(() => useDesktopUiStore.getState().requestResume());
    expect(useDesktopUiStore.getState().resumePlayback).toBe(true);
    expect(usePlaybackStore.getState().isPlaying).toBe(false);
    view.unmount();
  });
});
