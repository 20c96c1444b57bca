// Tests of one shared sandbox: remembers whether any of them failed, so the sandbox keeps its
// screenshot and logs for a failed run. A test marked todo does not count.
import { test } from 'node:test';

export function trackedTests() {
  const state = { failed: false };
  const it = (name, options, fn) => {
    if (typeof options === 'function') [options, fn] = [{}, options];
    return test(name, options, async (t) => {
      try {
        await fn(t);
      } catch (err) {
        if (!options.todo) state.failed = true;
        throw err;
      }
    });
  };
  return { it, state };
}
