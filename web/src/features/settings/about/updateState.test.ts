import { describe, expect, it } from 'vitest';
import type { DesktopCast } from '../../../shared/desktop/bridge';
import { installDesktop } from '../../../test/desktop';
import { parseUpdateState, updateBridge } from './updateState';

describe('update states from the bridge', () => {
  const base = {
    status: 'downloading',
    version: '0.1.29',
    notes: 'Faster start',
    progress: 42,
    message: 'Downloading Quib 0.1.29…',
  };
  it.each<[string, unknown, ReturnType<typeof parseUpdateState>]>([
    ['a whole state', base, { ...base, status: 'downloading' }],
    [
      'the first state after start',
      { status: 'idle', version: null, notes: null, progress: null, message: 'Check for a newer version of Quib.' },
      { status: 'idle', version: null, notes: null, progress: null, message: 'Check for a newer version of Quib.' },
    ],
    [
      'a progress out of range is held to 0..100',
      { ...base, progress: 140 },
      { ...base, status: 'downloading', progress: 100 },
    ],
    [
      'a progress that is no number is none',
      { ...base, progress: '42' },
      { ...base, status: 'downloading', progress: null },
    ],
    [
      'empty texts are none',
      { ...base, version: '', notes: '' },
      { ...base, status: 'downloading', version: null, notes: null },
    ],
    ['an unknown status is no state', { ...base, status: 'paused' }, null],
    ['null before the first state', null, null],
    ['not a record', 'available', null],
  ])('%s', (_, given, expected) => {
    expect(parseUpdateState(given)).toEqual(expected);
  });

  it('finds no bridge without the update members (a floating page, a browser)', () => {
    const floating = {} as Window;
    installDesktop({ version: '0.1.28', cast: {} as DesktopCast }, floating);
    expect(updateBridge(floating)).toBeNull();
    expect(updateBridge({} as Window)).toBeNull();
  });
});
