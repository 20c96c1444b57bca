import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastStore, listenForToasts, showToast } from './toast';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const messages = (store: ReturnType<typeof createToastStore>) =>
  store
    .getState()
    .toasts.filter((toast) => !toast.leaving)
    .map((toast) => toast.message);

describe('toasts', () => {
  it('keeps what was raised before any list listened, for the first list', () => {
    showToast('Early one.');
    const store = createToastStore();
    const stop = listenForToasts(store);
    showToast('Later one.');
    expect(messages(store)).toEqual(['Early one.', 'Later one.']);
    stop();
  });

  it('shows at most three, a new one dropping the oldest', () => {
    const store = createToastStore();
    for (const message of ['a', 'b', 'c', 'd']) store.getState().add({ message });
    expect(messages(store)).toEqual(['b', 'c', 'd']);
  });

  it('does not repeat a toast of the same message and type', () => {
    const store = createToastStore();
    store.getState().add({ message: 'Saved.', type: 'success' });
    store.getState().add({ message: 'Saved.', type: 'success' });
    store.getState().add({ message: 'Saved.', type: 'info' });
    expect(store.getState().toasts.map((toast) => toast.type)).toEqual(['success', 'info']);
  });

  it.each([
    ['a higher priority replaces', 5, 10, 'new'],
    ['an equal priority leaves the shown one', 10, 10, 'old'],
    ['a lower priority leaves the shown one', 10, 5, 'old'],
  ])('for one dedupe key, %s', (_label, before, after, kept) => {
    const store = createToastStore();
    store.getState().add({ message: 'old', dedupeKey: 'rate-limit', priority: before });
    store.getState().add({ message: 'new', dedupeKey: 'rate-limit', priority: after });
    expect(messages(store)).toEqual([kept]);
  });

  it('closes after its duration plus the exit', async () => {
    const store = createToastStore();
    store.getState().add({ message: 'short' });
    store.getState().add({ message: 'long', duration: 6_000 });
    await vi.advanceTimersByTimeAsync(3_000);
    expect(store.getState().toasts.find((toast) => toast.message === 'short')?.leaving).toBe(true);
    await vi.advanceTimersByTimeAsync(300);
    expect(store.getState().toasts.map((toast) => toast.message)).toEqual(['long']);
    await vi.advanceTimersByTimeAsync(3_300);
    expect(store.getState().toasts).toEqual([]);
  });

  it('takes "show-toast" events of the window, with type info by default', () => {
    const store = createToastStore();
    const stop = listenForToasts(store);
    showToast('Hello.');
    stop();
    showToast('Not heard.');
    expect(store.getState().toasts).toMatchObject([{ message: 'Hello.', type: 'info', duration: 3_000 }]);
  });
});
