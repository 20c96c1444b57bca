// Bounded polling: every wait in the suite goes through here, none sleeps for a fixed time.

export class TimeoutError extends Error {}

/** Thrown by a probe when waiting longer cannot help (the process it waits for has ended). */
export class GiveUp extends Error {}

/** Polls `probe` until it returns a truthy value (which is returned) or `timeoutMs` passes.
 *  A probe that throws counts as "not yet" (its last error is reported on time-out), except with
 *  GiveUp, which ends the wait at once. */
export async function waitFor(probe, { timeoutMs = 10_000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  let lastValue;
  for (;;) {
    try {
      lastValue = await probe();
      if (lastValue) return lastValue;
    } catch (err) {
      if (err instanceof GiveUp) throw err;
      lastError = err;
    }
    if (Date.now() >= deadline) {
      const detail = lastError ? `; last error: ${lastError.message}` : `; last value: ${JSON.stringify(lastValue)}`;
      throw new TimeoutError(`timed out after ${timeoutMs} ms waiting for ${what}${detail}`);
    }
    await pause(Math.min(intervalMs, Math.max(1, deadline - Date.now())));
  }
}

/** Resolves with the promise's value, or rejects once `timeoutMs` passes. */
export async function within(promise, timeoutMs, what = 'operation') {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new TimeoutError(`${what} did not finish within ${timeoutMs} ms`)), timeoutMs);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

// The poll interval of waitFor; not a way to wait for anything.
function pause(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
