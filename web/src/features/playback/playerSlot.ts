import type { RefObject } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { create } from 'zustand';

/**
 * Where the room view wants its player drawn. The players live in the persistent host, which
 * outlives the room page (a minimised room keeps playing), so they are never moved in the document
 * (a moved frame reloads): the host lays them over the slot instead.
 */
interface PlayerSlotStore {
  slot: HTMLElement | null;
  setSlot(slot: HTMLElement | null): void;
}

export const usePlayerSlotStore = create<PlayerSlotStore>()((set, get) => ({
  slot: null,
  setSlot: (slot) => {
    if (get().slot !== slot) set({ slot });
  },
}));

/** Makes the element the player's place for as long as it is mounted. */
export function usePlayerSlot<T extends HTMLElement>(): RefObject<T | null> {
  const ref = useRef<T>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    usePlayerSlotStore.getState().setSlot(element);
    return () => {
      if (usePlayerSlotStore.getState().slot === element) usePlayerSlotStore.getState().setSlot(null);
    };
  }, []);
  return ref;
}

export interface SlotBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

const boxOf = (element: HTMLElement): SlotBox => {
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
};

const sameBox = (a: SlotBox | null, b: SlotBox | null) =>
  a === b || (!!a && !!b && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height);

/** The slot's place in the window, followed through resizes, layout changes and scrolling. */
export function useSlotBox(): SlotBox | null {
  const slot = usePlayerSlotStore((s) => s.slot);
  const [box, setBox] = useState<SlotBox | null>(null);
  useLayoutEffect(() => {
    if (!slot) return void setBox(null);
    let frame = 0;
    const measure = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const next = slot.isConnected ? boxOf(slot) : null;
        setBox((previous) => (sameBox(previous, next) ? previous : next));
      });
    };
    setBox(boxOf(slot));
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(slot);
    observer?.observe(document.documentElement);
    window.addEventListener('resize', measure);
    document.addEventListener('scroll', measure, true);
    // A panel that opens beside the slot may move it without changing its size.
    document.addEventListener('transitionend', measure, true);
    return () => {
      cancelAnimationFrame(frame);
      observer?.disconnect();
      window.removeEventListener('resize', measure);
      document.removeEventListener('scroll', measure, true);
      document.removeEventListener('transitionend', measure, true);
    };
  }, [slot]);
  return box;
}
