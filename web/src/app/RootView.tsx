import { MotionConfig } from 'motion/react';
import { ToastList } from '../components/ToastList';

/** The shell every route renders into; the library and the room pages fill it later. */
export function RootView({ desktop }: { desktop: boolean }) {
  return (
    <MotionConfig reducedMotion="user">
      <ToastList compact={desktop} />
      <main class="mx-auto max-w-3xl p-6">
        <p class="text-sm uppercase tracking-widest opacity-60">Quib</p>
        <h1 class="mt-2 text-3xl font-semibold">Library</h1>
      </main>
    </MotionConfig>
  );
}
