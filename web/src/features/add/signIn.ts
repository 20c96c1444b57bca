export const SIGN_IN_WAIT_MS = 300_000;

/**
 * Waits for the service's sign-in pages to write "complete" under the channel's key. That write
 * happens only where those pages ran: when they opened in the system browser it never reaches
 * this page, so the wait ends after `SIGN_IN_WAIT_MS` and the panel offers to try again by hand.
 */
export function waitForSignIn(
  channelKey: string,
  onComplete: () => void,
  onTimeout: () => void,
  target: Window = window,
): () => void {
  let done = false;
  const finish = (then: () => void) => {
    if (done) return;
    done = true;
    stop();
    then();
  };
  const onStorage = (event: StorageEvent) => {
    if (event.key === channelKey && event.newValue === 'complete') finish(onComplete);
  };
  const timer = setTimeout(() => finish(onTimeout), SIGN_IN_WAIT_MS);
  target.addEventListener('storage', onStorage);
  function stop() {
    clearTimeout(timer);
    target.removeEventListener('storage', onStorage);
  }
  return () => {
    done = true;
    stop();
  };
}
