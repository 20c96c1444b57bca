import { afterEach, describe, expect, it, vi } from 'vitest';
import { SIGN_IN_WAIT_MS, waitForSignIn } from './signIn';

afterEach(() => vi.useRealTimers());

const storage = (key: string, newValue: string) => window.dispatchEvent(new StorageEvent('storage', { key, newValue }));

describe('waitForSignIn', () => {
  it('ends on "complete" under its key, once', () => {
    const complete = vi.fn();
    const timeout = vi.fn();
    waitForSignIn('web-1', complete, timeout);
    storage('web-2', 'complete');
    storage('web-1', 'pending');
    expect(complete).not.toHaveBeenCalled();
    storage('web-1', 'complete');
    storage('web-1', 'complete');
    expect(complete).toHaveBeenCalledTimes(1);
    expect(timeout).not.toHaveBeenCalled();
  });

  it('ends by itself when the signal never comes, and not at all once cancelled', () => {
    vi.useFakeTimers();
    const timeout = vi.fn();
    waitForSignIn('web-1', vi.fn(), timeout);
    const cancelledTimeout = vi.fn();
    const cancel = waitForSignIn('web-2', vi.fn(), cancelledTimeout);
    cancel();
    vi.advanceTimersByTime(SIGN_IN_WAIT_MS);
    expect(timeout).toHaveBeenCalledTimes(1);
    expect(cancelledTimeout).not.toHaveBeenCalled();
  });
});
