/**
 * The page-wide offset between the page clock and the service clock (page minus service, in
 * milliseconds). The room stream's "connected" events set it; until one arrives, the first playing
 * state stands in for it.
 */
let offset: number | null = null;

export const serviceClock = {
  offset: (): number | null => offset,
  /** A "connected" event: its `time` is the service's now. */
  connected(time: number, pageNow = Date.now()): void {
    if (Number.isFinite(time)) offset = pageNow - time;
  },
  /** A playing state while no "connected" event was seen yet. */
  adoptState(serverTimeMs: number, pageNow = Date.now()): void {
    if (offset === null && Number.isFinite(serverTimeMs)) offset = pageNow - serverTimeMs;
  },
  /** The service's time now; the page's own while the offset is unknown. */
  now(pageNow = Date.now()): number {
    return pageNow - (offset ?? 0);
  },
  /** The page-clock moment of a service time. */
  toPage(serviceTime: number): number {
    return serviceTime + (offset ?? 0);
  },
  reset(): void {
    offset = null;
  },
};
