import type { ComponentChildren } from 'preact';
import { LazyMotion, MotionConfig } from 'motion/react';

/** After the load event, when the browser is idle (at most a second later). */
function afterLoadIdle(): Promise<void> {
  return new Promise((resolve) => {
    const idle = () => {
      const request = (
        window as Window & { requestIdleCallback?: (cb: () => void, opts: { timeout: number }) => number }
      ).requestIdleCallback;
      if (request) request(() => resolve(), { timeout: 1_000 });
      else setTimeout(resolve, 1);
    };
    if (document.readyState === 'complete') idle();
    else window.addEventListener('load', idle, { once: true });
  });
}

const loadMotionFeatures = () => afterLoadIdle().then(() => import('./motionFeatures').then((m) => m.default));

/** Animations follow the user's reduced-motion wish; their features load once the page is idle. */
export function MotionRoot({ children }: { children: ComponentChildren }) {
  return (
    <MotionConfig reducedMotion="user">
      <LazyMotion features={loadMotionFeatures}>{children}</LazyMotion>
    </MotionConfig>
  );
}
