import { createStore } from 'zustand/vanilla';

export type ToastType = 'success' | 'error' | 'info' | 'warning';

export interface ToastDetail {
  message: string;
  type?: ToastType;
  duration?: number;
  dedupeKey?: string;
  priority?: number;
}

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
  duration: number;
  dedupeKey?: string;
  priority: number;
  /** Set while the toast plays its exit before it is removed. */
  leaving: boolean;
}

export const TOAST_LIMIT = 3;
export const TOAST_DURATION = 3_000;
export const TOAST_EXIT = 300;
export const SHOW_TOAST_EVENT = 'show-toast';

const TYPES: readonly ToastType[] = ['success', 'error', 'info', 'warning'];

// Toasts raised before any toast list listens (the start step runs before the first render) are
// held here and shown by the first list that starts listening.
const early: ToastDetail[] = [];
let listening = 0;

/** Raises a toast in this window; the toast list is its only listener. */
export function showToast(
  message: string,
  type: ToastType = 'info',
  options: Omit<ToastDetail, 'message' | 'type'> = {},
): void {
  if (typeof window === 'undefined') return;
  const detail: ToastDetail = { message, type, ...options };
  if (listening === 0) {
    early.push(detail);
    if (early.length > TOAST_LIMIT) early.shift();
  }
  window.dispatchEvent(new CustomEvent<ToastDetail>(SHOW_TOAST_EVENT, { detail }));
}

export interface ToastState {
  toasts: Toast[];
  add(detail: ToastDetail): void;
  dismiss(id: number): void;
}

export function createToastStore() {
  let nextId = 1;
  const timers = new Map<number, ReturnType<typeof setTimeout>>();

  const store = createStore<ToastState>()((set, get) => {
    const remove = (id: number) => {
      clearTimeout(timers.get(id));
      timers.delete(id);
      set({ toasts: get().toasts.filter((toast) => toast.id !== id) });
    };
    const dismiss = (id: number) => {
      const toast = get().toasts.find((item) => item.id === id);
      if (!toast || toast.leaving) return;
      clearTimeout(timers.get(id));
      set({ toasts: get().toasts.map((item) => (item.id === id ? { ...item, leaving: true } : item)) });
      timers.set(
        id,
        setTimeout(() => remove(id), TOAST_EXIT),
      );
    };

    return {
      toasts: [],
      dismiss,
      add(detail) {
        if (typeof detail?.message !== 'string' || detail.message === '') return;
        const type = detail.type && TYPES.includes(detail.type) ? detail.type : 'info';
        const priority = typeof detail.priority === 'number' && Number.isFinite(detail.priority) ? detail.priority : 0;
        const duration = typeof detail.duration === 'number' && detail.duration > 0 ? detail.duration : TOAST_DURATION;
        let toasts = get().toasts.filter((toast) => !toast.leaving);

        if (detail.dedupeKey !== undefined) {
          const same = toasts.find((toast) => toast.dedupeKey === detail.dedupeKey);
          if (same && same.priority >= priority) return;
          if (same) {
            clearTimeout(timers.get(same.id));
            timers.delete(same.id);
            toasts = toasts.filter((toast) => toast !== same);
          }
        }
        if (toasts.some((toast) => toast.message === detail.message && toast.type === type)) return;

        const toast: Toast = { id: nextId++, message: detail.message, type, duration, priority, leaving: false };
        if (detail.dedupeKey !== undefined) toast.dedupeKey = detail.dedupeKey;
        while (toasts.length >= TOAST_LIMIT) {
          const oldest = toasts[0];
          if (!oldest) break;
          clearTimeout(timers.get(oldest.id));
          timers.delete(oldest.id);
          toasts = toasts.slice(1);
        }
        const leaving = get().toasts.filter((item) => item.leaving);
        set({ toasts: [...leaving, ...toasts, toast] });
        timers.set(
          toast.id,
          setTimeout(() => dismiss(toast.id), duration),
        );
      },
    };
  });
  return store;
}

export type ToastStore = ReturnType<typeof createToastStore>;

/** Feeds "show-toast" events of a window into a toast store; gives the function that stops it. */
export function listenForToasts(store: ToastStore, target: Window = window): () => void {
  const onToast = (event: Event) => store.getState().add((event as CustomEvent<ToastDetail>).detail);
  target.addEventListener(SHOW_TOAST_EVENT, onToast);
  listening++;
  for (const detail of early.splice(0)) store.getState().add(detail);
  return () => {
    listening--;
    target.removeEventListener(SHOW_TOAST_EVENT, onToast);
  };
}
