import { afterEach, beforeEach, vi } from 'vitest';
import { SHOW_TOAST_EVENT, type ToastDetail } from '../shared/api/toast';

/** Collects the toasts raised in this window until `stop`. */
export function watchToasts() {
  const toasts: ToastDetail[] = [];
  const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
  window.addEventListener(SHOW_TOAST_EVENT, onToast);
  return { toasts, stop: () => window.removeEventListener(SHOW_TOAST_EVENT, onToast) };
}

/** A clipboard whose writes succeed unless the test says otherwise; `undefined` takes it away. */
export function stubClipboard(present = true) {
  const writeText = vi.fn<(text: string) => Promise<void>>(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: present ? { writeText } : undefined, configurable: true });
  return writeText;
}

/** Registers a clipboard stub and a toast watch around each test of the calling file or block. */
export function clipboardFixture() {
  const state = { toasts: [] as ToastDetail[], writeText: stubClipboard() };
  let stop = () => undefined as void;
  beforeEach(() => {
    const watched = watchToasts();
    state.toasts = watched.toasts;
    stop = watched.stop;
    state.writeText = stubClipboard();
  });
  afterEach(() => stop());
  return state;
}
