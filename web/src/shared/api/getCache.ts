import { AbortError, RetrySuppressedError } from './errors';

interface SharedLoad {
  controller: AbortController;
  result: Promise<unknown>;
  waiting: number;
}

/**
 * Live answers and in-flight loads by key. A load is shared by every caller that asks while it runs,
 * so it runs on a signal of its own: one caller's abort ends only that caller's wait, and the load is
 * cancelled only once every caller has given up on it.
 */
export class GetCache {
  private readonly entries = new Map<string, { expires: number; value: unknown }>();
  private readonly loads = new Map<string, SharedLoad>();
  private readonly timer: ReturnType<typeof setInterval>;

  constructor(sweepEvery: number) {
    this.timer = setInterval(() => this.sweep(), sweepEvery);
    (this.timer as { unref?: () => void }).unref?.();
  }

  load(
    key: string,
    ttl: number,
    run: (signal: AbortSignal) => Promise<unknown>,
    signal?: AbortSignal,
  ): Promise<unknown> {
    const entry = this.entries.get(key);
    if (entry && entry.expires > Date.now()) return Promise.resolve(entry.value);
    if (signal?.aborted) return Promise.reject(new RetrySuppressedError(new AbortError(signal.reason)));
    let shared = this.loads.get(key);
    if (!shared) {
      const controller = new AbortController();
      const load: SharedLoad = { controller, waiting: 0, result: Promise.resolve() };
      load.result = run(controller.signal)
        .then((value) => {
          this.entries.set(key, { expires: Date.now() + ttl, value });
          return value;
        })
        .finally(() => {
          if (this.loads.get(key) === load) this.loads.delete(key);
        });
      // Nobody may be waiting any more when it fails; each waiter sees the failure on its own.
      load.result.catch(() => undefined);
      this.loads.set(key, load);
      shared = load;
    }
    return this.wait(key, shared, signal);
  }

  private wait(key: string, shared: SharedLoad, signal: AbortSignal | undefined): Promise<unknown> {
    shared.waiting++;
    return new Promise((resolve, reject) => {
      let done = false;
      const leave = () => {
        done = true;
        signal?.removeEventListener('abort', onAbort);
        shared.waiting--;
      };
      const onAbort = () => {
        if (done) return;
        leave();
        if (shared.waiting === 0) {
          if (this.loads.get(key) === shared) this.loads.delete(key);
          shared.controller.abort(signal?.reason);
        }
        reject(new RetrySuppressedError(new AbortError(signal?.reason)));
      };
      signal?.addEventListener('abort', onAbort, { once: true });
      shared.result.then(
        (value) => {
          if (done) return;
          leave();
          resolve(value);
        },
        (error: unknown) => {
          if (done) return;
          leave();
          reject(error);
        },
      );
    });
  }

  sweep(): void {
    const now = Date.now();
    for (const [key, entry] of this.entries) if (entry.expires <= now) this.entries.delete(key);
  }

  dispose(): void {
    clearInterval(this.timer);
  }
}
