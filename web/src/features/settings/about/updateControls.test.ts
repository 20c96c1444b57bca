import { describe, expect, it, vi } from 'vitest';
import { runUpdateAction, sidebarUpdateEntry, updateButton } from './updateControls';
import type { UpdateBridge, UpdateState, UpdateStatus } from './updateState';

const state = (status: UpdateStatus, extra: Partial<UpdateState> = {}): UpdateState => ({
  status,
  version: '0.1.29',
  notes: null,
  progress: null,
  message: '',
  ...extra,
});

function bridge(): UpdateBridge & { checkUpdate: ReturnType<typeof vi.fn>; installUpdate: ReturnType<typeof vi.fn> } {
  return {
    version: '0.1.28',
    releaseNotes: '',
    platform: 'Linux x86_64',
    updateState: () => null,
    checkUpdate: vi.fn(() => Promise.resolve(null)),
    installUpdate: vi.fn(() => Promise.resolve(null)),
  };
}

describe('the settings update button', () => {
  it.each<[UpdateStatus | undefined, string, boolean, 'check' | 'install' | null]>([
    ['idle', 'Check for Updates', true, 'check'],
    ['checking', 'Checking…', false, null],
    ['available', 'Update & Restart', true, 'install'],
    ['downloading', 'Downloading…', false, null],
    ['installing', 'Restarting…', false, null],
    ['error', 'Check for Updates', true, 'check'],
    ['disabled', 'Check for Updates', false, null],
    [undefined, 'Check for Updates', true, 'check'],
  ])('%s: "%s", enabled %s, calls %s', async (status, label, enabled, call) => {
    expect(updateButton(status)).toEqual({ label, enabled });
    const native = bridge();
    await runUpdateAction(native, status);
    expect(native.checkUpdate).toHaveBeenCalledTimes(call === 'check' ? 1 : 0);
    expect(native.installUpdate).toHaveBeenCalledTimes(call === 'install' ? 1 : 0);
  });

  it('swallows a refused call: the native side reports failures as the next state', async () => {
    const native = bridge();
    native.checkUpdate.mockReturnValue(Promise.reject(new Error('Updates require the main window')));
    await expect(runUpdateAction(native, 'idle')).resolves.toBeNull();
  });
});

describe('the sidebar update entry', () => {
  it.each<[string, UpdateState | null, ReturnType<typeof sidebarUpdateEntry>]>([
    ['no state', null, null],
    ['idle', state('idle'), null],
    ['checking', state('checking'), null],
    ['error', state('error'), null],
    ['disabled', state('disabled'), null],
    [
      'available',
      state('available'),
      { title: 'Update Available', detail: 'Quib 0.1.29 · Click to update and restart', enabled: true },
    ],
    [
      'downloading 42 %',
      state('downloading', { progress: 42 }),
      { title: 'Downloading Update…', detail: 'Quib 0.1.29 · 42%', enabled: false },
    ],
    [
      'downloading 0 %',
      state('downloading', { progress: 0 }),
      { title: 'Downloading Update…', detail: 'Quib 0.1.29 · 0%', enabled: false },
    ],
    [
      'downloading, length unknown',
      state('downloading'),
      { title: 'Downloading Update…', detail: 'Quib 0.1.29', enabled: false },
    ],
    ['installing', state('installing'), { title: 'Restarting…', detail: null, enabled: false }],
    [
      'available without a version',
      state('available', { version: null }),
      { title: 'Update Available', detail: 'Quib · Click to update and restart', enabled: true },
    ],
  ])('%s', (_, given, expected) => {
    expect(sidebarUpdateEntry(given)).toEqual(expected);
  });
});
