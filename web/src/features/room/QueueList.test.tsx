import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaylistItem } from '../../shared/api/records';
import { mountView } from '../../test/dom';
import { itemRecord } from '../../test/service';
import { QueueList, type QueueRowActions } from './QueueList';
import { ARTWORK_CATCH_UP_MS, FIRST_ROW_FADE_MS } from './queueMotion';

const items = (count: number) => Array.from({ length: count }, (_, i) => itemRecord(`i${i}`) as PlaylistItem);
const actions: QueueRowActions = {
  canVote: true,
  canRemove: false,
  onVote: () => undefined,
  onRemove: () => undefined,
};

describe('the queue list', () => {
  let animations: { target: Element; frames: Keyframe[] }[];
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'],
    });
    animations = [];
    HTMLElement.prototype.animate = function (this: Element, frames: Keyframe[] | PropertyIndexedKeyframes | null) {
      animations.push({ target: this, frames: frames as Keyframe[] });
      return {} as Animation;
    };
  });
  afterEach(() => {
    vi.useRealTimers();
    delete (HTMLElement.prototype as Partial<HTMLElement>).animate;
  });

  const rows = (container: Element) =>
    [...container.querySelectorAll('[data-queue-item]')].map((row) => row.getAttribute('data-queue-item'));
  const pictures = (container: Element) => container.querySelectorAll('[data-row-artwork]').length;

  it('holds the row pictures back while the list is flung, and catches up after it', () => {
    const view = mountView(<QueueList items={items(200)} actions={actions} height={580} />);
    act(() => void vi.advanceTimersByTime(20));
    const scroller = view.container.querySelector<HTMLElement>('[data-queue-list]')!;
    const shownBefore = pictures(view.container);
    expect(shownBefore).toBeGreaterThan(0);
    // 2,900 px in 16 ms: far faster than the list is read.
    scroller.scrollTop = 2_900;
    act(() => {
      scroller.dispatchEvent(new Event('scroll'));
      vi.advanceTimersByTime(16);
    });
    expect(rows(view.container)).toContain('i50');
    expect(view.container.querySelector('[data-queue-item="i50"] [data-row-artwork]')).toBeNull();
    act(() => void vi.advanceTimersByTime(ARTWORK_CATCH_UP_MS));
    expect(view.container.querySelector('[data-queue-item="i50"] [data-row-artwork]')).not.toBeNull();
    view.unmount();
  });

  it('slides the rows that change places, and fades a first row that leaves before the list moves up', () => {
    const list = items(5);
    const view = mountView(<QueueList items={list} actions={actions} height={580} />);
    act(() => void vi.advanceTimersByTime(20));
    act(() =>
      view.rerender(
        <QueueList items={[list[2]!, list[0]!, list[1]!, list[3]!, list[4]!]} actions={actions} height={580} />,
      ),
    );
    const moved = animations.map((a) => [a.target.getAttribute('data-queue-item'), a.frames[0]!.transform]);
    expect(moved).toEqual([
      ['i2', 'translateY(116px)'],
      ['i0', 'translateY(-58px)'],
      ['i1', 'translateY(-58px)'],
    ]);

    animations = [];
    const rest = [list[0]!, list[1]!, list[3]!, list[4]!];
    act(() => view.rerender(<QueueList items={rest} actions={actions} height={580} />));
    expect(rows(view.container)[0]).toBe('i2');
    expect(animations.map((a) => [a.target.getAttribute('data-queue-item'), a.frames[1]!.opacity])).toEqual([
      ['i2', 0],
    ]);
    act(() => void vi.advanceTimersByTime(FIRST_ROW_FADE_MS));
    expect(rows(view.container)).toEqual(['i0', 'i1', 'i3', 'i4']);
    expect(animations.slice(1).map((a) => [a.target.tagName, a.frames[0]!.transform])).toEqual([
      ['OL', 'translateY(58px)'],
    ]);
    view.unmount();
  });

  it('moves its rows through many items without a selector of its own for each item', () => {
    // The document keeps every selector string it is asked for compiled: one per item would grow
    // for as long as the room plays.
    const asked = new Set<string>();
    const spies = [Element.prototype, Document.prototype, DocumentFragment.prototype].flatMap((proto) =>
      (['querySelector', 'querySelectorAll'] as const).map((name) => {
        const original = proto[name] as (this: ParentNode, selectors: string) => unknown;
        return vi.spyOn(proto, name).mockImplementation(function (this: ParentNode, selectors: string) {
          asked.add(selectors);
          return original.call(this, selectors);
        } as never);
      }),
    );
    try {
      let list = items(6);
      const view = mountView(<QueueList items={list} actions={actions} height={580} />);
      act(() => void vi.advanceTimersByTime(20));
      for (let n = 6; n < 36; n++) {
        // A vote lifts the last row to the top, then the first item plays and a new one is queued.
        list = [list[list.length - 1]!, ...list.slice(0, -1)];
        act(() => view.rerender(<QueueList items={list} actions={actions} height={580} />));
        list = [...list.slice(1), itemRecord(`i${n}`) as PlaylistItem];
        act(() => view.rerender(<QueueList items={list} actions={actions} height={580} />));
        act(() => void vi.advanceTimersByTime(FIRST_ROW_FADE_MS));
      }
      expect(animations.length).toBeGreaterThan(60);
      expect([...asked].filter((selector) => /i\d/.test(selector))).toEqual([]);
      view.unmount();
    } finally {
      for (const spy of spies) spy.mockRestore();
    }
  });
});
