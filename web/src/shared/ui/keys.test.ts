import { describe, expect, it } from 'vitest';
import { isSearchKey, playerKeyCommand, shortcutLabel } from './keys';

const LINUX = 'Linux x86_64';
const MAC = 'MacIntel';

const key = (
  key: string,
  mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'repeat', boolean>> = {},
  target: EventTarget | null = null,
) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  repeat: false,
  target,
  ...mods,
});

describe('playerKeyCommand', () => {
  it.each([
    ['Space', LINUX, key(' '), 'play-pause'],
    ['repeated Space', LINUX, key(' ', { repeat: true }), null],
    ['Shift+Space', LINUX, key(' ', { shiftKey: true }), null],
    ['Ctrl+Right on Linux', LINUX, key('ArrowRight', { ctrlKey: true }), 'next'],
    ['Meta+Right on Linux', LINUX, key('ArrowRight', { metaKey: true }), null],
    ['Ctrl+Meta+Right on Linux', LINUX, key('ArrowRight', { ctrlKey: true, metaKey: true }), null],
    ['Cmd+Right on a Mac', MAC, key('ArrowRight', { metaKey: true }), 'next'],
    ['Ctrl+Right on a Mac', MAC, key('ArrowRight', { ctrlKey: true }), null],
    ['Ctrl+Up', LINUX, key('ArrowUp', { ctrlKey: true }), 'volume-up'],
    ['Ctrl+Down', LINUX, key('ArrowDown', { ctrlKey: true }), 'volume-down'],
    ['Ctrl+Alt+Down', LINUX, key('ArrowDown', { ctrlKey: true, altKey: true }), 'mute'],
    ['Ctrl+Alt+Up', LINUX, key('ArrowUp', { ctrlKey: true, altKey: true }), null],
    ['Ctrl+Shift+Right', LINUX, key('ArrowRight', { ctrlKey: true, shiftKey: true }), null],
    ['plain Right', LINUX, key('ArrowRight'), null],
    ['Ctrl+Left', LINUX, key('ArrowLeft', { ctrlKey: true }), null],
  ])('%s', (_name, platform, event, expected) => {
    expect(playerKeyCommand(event, platform)).toBe(expected);
  });

  it.each([
    ['an input', () => document.createElement('input')],
    ['a button', () => document.createElement('button')],
    ['a link', () => document.createElement('a')],
    [
      'a slider role',
      () => {
        const slider = document.createElement('div');
        slider.setAttribute('role', 'slider');
        return slider;
      },
    ],
    [
      'inside an editable element',
      () => {
        const outer = document.createElement('div');
        outer.setAttribute('contenteditable', 'true');
        const inner = document.createElement('span');
        outer.append(inner);
        return inner;
      },
    ],
  ])('leaves Space to %s', (_name, make) => {
    expect(playerKeyCommand(key(' ', {}, make()), LINUX)).toBeNull();
  });

  it('takes Space on plain content', () => {
    expect(playerKeyCommand(key(' ', {}, document.createElement('div')), LINUX)).toBe('play-pause');
  });
});

describe('isSearchKey', () => {
  it.each([
    [LINUX, key('f', { ctrlKey: true }), true],
    [LINUX, key('F', { ctrlKey: true }), true],
    [LINUX, key('f', { ctrlKey: true, shiftKey: true }), false],
    [LINUX, key('f', { ctrlKey: true, altKey: true }), false],
    [LINUX, key('f', { metaKey: true }), false],
    [MAC, key('f', { metaKey: true }), true],
    [MAC, key('f', { ctrlKey: true }), false],
    [LINUX, key('f'), false],
  ])('%s %j', (platform, event, expected) => {
    expect(isSearchKey(event, platform)).toBe(expected);
  });
});

describe('shortcutLabel', () => {
  it.each([
    ['⌘→', LINUX, 'Ctrl+→'],
    ['⇧⌘,', LINUX, 'Shift+Ctrl+,'],
    ['⌥⌘↓', 'Win32', 'Alt+Ctrl+↓'],
    ['⌘→', MAC, '⌘→'],
    ['Space', LINUX, 'Space'],
  ])('%s on %s', (symbols, platform, expected) => {
    expect(shortcutLabel(symbols, platform)).toBe(expected);
  });
});
