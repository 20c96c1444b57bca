import type { Framework } from './framework';

/** What the native side hands a channel's callback: one message, or the end after `index` messages. */
type Delivery = { index: number; message?: unknown; end?: unknown };

export interface PageChannel {
  readonly id: number;
  onmessage: (message: unknown) => void;
}

/**
 * The page end of a channel: delivers the native side's messages in index order. A channel is
 * passed to a command as an ordinary argument and reaches the native side as "__CHANNEL__:<id>".
 * Each injected script carries its own copy, made over the framework of its document.
 */
export function pageChannelClass(fw: Framework): new (listener?: (message: unknown) => void) => PageChannel {
  return class {
    readonly id: number;
    #listener: (message: unknown) => void = () => {};
    #next = 0;
    #held = new Map<number, unknown>();
    #end: number | null = null;

    constructor(listener?: (message: unknown) => void) {
      if (typeof listener === 'function') this.#listener = listener;
      this.id = fw.registerCallback((delivery) => this.#deliver(delivery as Delivery | null));
    }
    get onmessage() {
      return this.#listener;
    }
    set onmessage(listener) {
      this.#listener = listener;
    }
    #deliver(delivery: Delivery | null) {
      if (!delivery || typeof delivery.index !== 'number') return;
      if (Object.prototype.hasOwnProperty.call(delivery, 'end')) {
        if (delivery.index === this.#next) this.#cleanup();
        else this.#end = delivery.index;
        return;
      }
      if (delivery.index === this.#next) {
        this.#emit(delivery.message);
        this.#next += 1;
        while (this.#held.has(this.#next)) {
          const message = this.#held.get(this.#next);
          this.#held.delete(this.#next);
          this.#emit(message);
          this.#next += 1;
        }
        if (this.#next === this.#end) this.#cleanup();
      } else if (delivery.index > this.#next) {
        this.#held.set(delivery.index, delivery.message);
      }
    }
    #emit(message: unknown) {
      try {
        this.#listener(message);
      } catch (error) {
        // The listener's error surfaces on its own; the channel goes on delivering.
        queueMicrotask(() => {
          throw error;
        });
      }
    }
    #cleanup() {
      fw.unregisterCallback(this.id);
    }
    [fw.serialize]() {
      return '__CHANNEL__:' + this.id;
    }
    toJSON() {
      return '__CHANNEL__:' + this.id;
    }
  };
}
