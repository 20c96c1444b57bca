import { beforeEach, describe, expect, it } from 'vitest';
import {
  clearGeneration,
  readArtworkTint,
  readAudibleVolume,
  readDesktopUi,
  readGeneration,
  readVolume,
  writeGeneration,
  writeVolume,
} from './local';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('local entries', () => {
  it.each([
    ['matching', true],
    ['analogous', true],
    ['complementary', true],
    ['off', false],
    ['MATCHING', false],
    [null, false],
  ])('reads artwork mode %s as tint %s', (value, on) => {
    if (value !== null) localStorage.setItem('quib-desktop-artwork-mode', value);
    expect(readArtworkTint()).toBe(on);
  });

  it.each([
    ['150', 100],
    ['abc', 100],
    ['', 100],
    ['-4', 0],
    ['42.4', 42],
  ])('reads a stored volume of "%s" as %i', (stored, volume) => {
    localStorage.setItem('nuvas-player-volume', stored);
    expect(readVolume()).toBe(volume);
  });

  it('remembers the last audible volume for unmuting', () => {
    expect(readAudibleVolume()).toBe(100);
    writeVolume(35.6);
    writeVolume(0);
    expect(localStorage.getItem('nuvas-player-volume')).toBe('0');
    expect(readAudibleVolume()).toBe(36);
  });

  it.each([
    ['missing', null, { sidebarOpen: true, inspectorOpen: true }],
    ['unreadable', '{x', { sidebarOpen: true, inspectorOpen: true }],
    ['half set', '{"sidebarOpen":false}', { sidebarOpen: false, inspectorOpen: true }],
  ])('reads a %s desktop layout', (_label, stored, ui) => {
    if (stored !== null) localStorage.setItem('quib-desktop-ui', stored);
    expect(readDesktopUi()).toEqual(ui);
  });
});

describe('generation entry', () => {
  const now = 1_700_000_000_000;
  const entry = { id: '12', prompt: 'jazz', createdAt: now, roomType: 'MUSIC' as const };

  it.each([
    ['fresh', entry, now + 1_000, true],
    ['exactly a day old', entry, now + 86_400_000, true],
    ['a day and a millisecond old', entry, now + 86_400_001, false],
    ['of another room type', { ...entry, roomType: 'WATCH' }, now, false],
    ['with a leading zero', { ...entry, id: '012' }, now, false],
  ])('takes an entry that is %s: %s', (_label, stored, at, taken) => {
    sessionStorage.setItem('quib:generation:MUSIC', JSON.stringify(stored));
    expect(readGeneration('MUSIC', at) !== null).toBe(taken);
  });

  it('is removed only for its own generation', () => {
    writeGeneration(entry);
    clearGeneration('MUSIC', '13');
    expect(readGeneration('MUSIC', now)).not.toBeNull();
    clearGeneration('MUSIC', '12');
    expect(readGeneration('MUSIC', now)).toBeNull();
  });
});
