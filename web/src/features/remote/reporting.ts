/**
 * The loop that tells the service what this device plays: single flight, and a change made while a
 * report is under way (the room, party mode, the playback) collapses into one more report sent once
 * it ends, with what is current by then.
 */
export interface ReportLoop {
  /** Something the service should hear about changed. */
  mark(): void;
  /** Whether this page speaks for the device; reports stop (and marks wait) while it does not. */
  setActive(active: boolean): void;
}

export function createReportLoop(send: () => Promise<unknown>): ReportLoop {
  let dirty = false;
  let running = false;
  let active = false;
  const flush = () => {
    if (running || !dirty || !active) return;
    dirty = false;
    running = true;
    void send()
      .catch(() => undefined)
      .finally(() => {
        running = false;
        flush();
      });
  };
  return {
    mark() {
      dirty = true;
      flush();
    },
    setActive(next) {
      active = next;
      flush();
    },
  };
}
