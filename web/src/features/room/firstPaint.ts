export const FIRST_PAINT_LIMIT_MS = 3_000;

let wait: Promise<void> | null = null;

function painted(): boolean {
  try {
    return performance.getEntriesByName('first-contentful-paint').length > 0;
  } catch {
    return true;
  }
}

/**
 * Resolves once the first contentful paint happened and the document loaded, or after 3,000 ms:
 * streams and player frames must not compete with the first paint. One wait per page.
 */
export function firstPaintWait(): Promise<void> {
  if (wait) return wait;
  wait = new Promise<void>((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      observer?.disconnect();
      window.removeEventListener('load', check);
      resolve();
    };
    const timer = setTimeout(finish, FIRST_PAINT_LIMIT_MS);
    let paintSeen = painted();
    const check = () => {
      if (paintSeen && document.readyState === 'complete') finish();
    };
    let observer: PerformanceObserver | undefined;
    if (!paintSeen && typeof PerformanceObserver !== 'undefined') {
      try {
        observer = new PerformanceObserver((list) => {
          if (list.getEntriesByName('first-contentful-paint').length) {
            paintSeen = true;
            check();
          }
        });
        observer.observe({ type: 'paint', buffered: true });
      } catch {
        observer = undefined;
      }
    }
    window.addEventListener('load', check);
    check();
  });
  return wait;
}
