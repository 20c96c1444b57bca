import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mountView } from '../../../test/dom';
import { EmojiPicker, pickerPosition } from './EmojiPicker';

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

describe('where the picker opens', () => {
  const view = { width: 1000, height: 800 };
  it.each([
    ['below a button high in the window', { top: 100, bottom: 124, left: 200 }, { top: 130, left: 200 }],
    ['above a button low in the window', { top: 600, bottom: 624, left: 200 }, { top: 222, left: 200 }],
    ['inside the right edge', { top: 100, bottom: 124, left: 900 }, { top: 130, left: 640 }],
    ['at the top when it fits neither way', { top: 300, bottom: 324, left: 0 }, { top: 8, left: 8 }],
  ])('%s', (_, anchor, expected) => {
    expect(pickerPosition(anchor, { ...view, height: anchor.top === 300 ? 500 : view.height })).toEqual(expected);
  });
});

describe('the emoji picker', () => {
  let unmount = () => {};
  afterEach(() => unmount());

  async function open(current: string | null = null) {
    const anchor = document.createElement('button');
    document.body.append(anchor);
    const onPick = vi.fn();
    const onClose = vi.fn();
    const view = mountView(<EmojiPicker anchor={anchor} current={current} onPick={onPick} onClose={onClose} />);
    unmount = () => {
      view.unmount();
      anchor.remove();
    };
    const picker = () => document.querySelector<HTMLElement>('[data-emoji-picker]')!;
    // The data set loads as its own module the first time; bounded, never a fixed pause.
    const end = Date.now() + 10_000;
    while (!picker().querySelector('[data-index]')) {
      if (Date.now() > end) throw new Error('the emoji did not load');
      await settle();
    }
    const search = picker().querySelector('input')!;
    const key = (target: Element, name: string) =>
      act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
    const focused = () => (document.activeElement as HTMLElement | null)?.getAttribute('aria-label');
    return { picker, search, key, focused, onPick, onClose, anchor };
  }

  it('moves from the search field into the grid and through it with the arrow keys, and picks with Enter', async () => {
    const { search, key, focused, onPick } = await open();
    expect(document.activeElement).toBe(search);
    key(search, 'ArrowDown');
    expect(focused()).toBe('grinning face');
    const at = () => (document.activeElement as HTMLElement).dataset.index;
    key(document.activeElement!, 'ArrowRight');
    expect(at()).toBe('1');
    key(document.activeElement!, 'ArrowDown');
    expect(at()).toBe('10');
    key(document.activeElement!, 'End');
    expect(Number(at())).toBeGreaterThan(100);
    key(document.activeElement!, 'Home');
    key(document.activeElement!, 'ArrowDown');
    key(document.activeElement!, 'ArrowUp');
    key(document.activeElement!, 'ArrowUp');
    expect(document.activeElement).toBe(search);
    key(search, 'ArrowDown');
    key(document.activeElement!, 'Enter');
    expect(onPick).toHaveBeenCalledWith('😀');
  });

  it('switches categories, opens at the user’s own reaction, and shows what a search finds', async () => {
    const { picker, search } = await open('🐶');
    expect(picker().querySelector('[aria-selected="true"]')!.getAttribute('aria-label')).toBe('Animals & Nature');
    expect(picker().querySelector('[aria-pressed="true"]')!.textContent).toBe('🐶');
    act(() => picker().querySelector<HTMLButtonElement>('[aria-label="Flags"]')!.click());
    expect(picker().querySelector('h3')!.textContent).toBe('Flags');
    act(() => {
      search.value = 'zzqx';
      search.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(picker().querySelector('h3')!.textContent).toBe('No emoji found');
    expect(picker().querySelector('[data-index]')).toBeNull();
  });

  it('Escape clears the search first, then closes; so does a press outside, but not on its own button', async () => {
    const { picker, search, key, onClose, anchor } = await open();
    act(() => {
      search.value = 'cat';
      search.dispatchEvent(new Event('input', { bubbles: true }));
    });
    key(search, 'Escape');
    expect(search.value).toBe('');
    expect(onClose).not.toHaveBeenCalled();
    key(search, 'Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
    act(() => void anchor.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })));
    act(() => void picker().dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })));
    expect(onClose).toHaveBeenCalledTimes(1);
    act(() => void document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
