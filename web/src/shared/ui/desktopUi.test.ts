import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDesktopUiStore } from './desktopUi';
import { RESUME_FLAG_MS } from '../desktop/pageCommands';

const stored = () => JSON.parse(localStorage.getItem('quib-desktop-ui') ?? 'null');

describe('DesktopUiStore', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.useRealTimers());

  it.each([
    {
      name: 'nothing stored',
      ui: null,
      art: null,
      expected: { sidebarOpen: true, inspectorOpen: true, matchCoverColor: false },
    },
    {
      name: 'unreadable JSON',
      ui: '{oops',
      art: 'off',
      expected: { sidebarOpen: true, inspectorOpen: true, matchCoverColor: false },
    },
    {
      name: 'not an object',
      ui: '[false]',
      art: 'matching',
      expected: { sidebarOpen: true, inspectorOpen: true, matchCoverColor: true },
    },
    {
      name: 'stored panels',
      ui: '{"sidebarOpen":false,"inspectorOpen":true}',
      art: 'complementary',
      expected: { sidebarOpen: false, inspectorOpen: true, matchCoverColor: true },
    },
  ])('hydrates from $name', ({ ui, art, expected }) => {
    if (ui !== null) localStorage.setItem('quib-desktop-ui', ui);
    if (art !== null) localStorage.setItem('quib-desktop-artwork-mode', art);
    const store = createDesktopUiStore();
    store.getState().hydrate();
    expect(store.getState()).toMatchObject({ ...expected, hydrated: true });
  });

  it('writes both panels on every change', () => {
    const store = createDesktopUiStore();
    store.getState().setSidebarOpen(false);
    expect(stored()).toEqual({ sidebarOpen: false, inspectorOpen: true });
    store.getState().setInspectorOpen(false);
    expect(stored()).toEqual({ sidebarOpen: false, inspectorOpen: false });
  });

  it('opens and stores the inspector for a queue search and bumps the nonce', () => {
    const store = createDesktopUiStore();
    store.getState().setInspectorOpen(false);
    store.getState().requestQueueSearch();
    store.getState().requestQueueSearch();
    expect(store.getState()).toMatchObject({ inspectorOpen: true, queueSearchNonce: 2 });
    expect(stored().inspectorOpen).toBe(true);
  });

  it('lets a resume lapse after its time, counted from the latest request', () => {
    vi.useFakeTimers();
    const store = createDesktopUiStore();
    store.getState().requestResume();
    vi.advanceTimersByTime(RESUME_FLAG_MS - 1_000);
    store.getState().requestResume();
    vi.advanceTimersByTime(RESUME_FLAG_MS - 1);
    expect(store.getState().resumePlayback).toBe(true);
    vi.advanceTimersByTime(1);
    expect(store.getState().resumePlayback).toBe(false);
  });

  it('keeps a cleared resume cleared', () => {
    vi.useFakeTimers();
    const store = createDesktopUiStore();
    store.getState().requestResume();
    store.getState().clearResume();
    store.getState().requestResume();
    store.getState().clearResume();
    vi.advanceTimersByTime(RESUME_FLAG_MS);
    expect(store.getState().resumePlayback).toBe(false);
  });
});
