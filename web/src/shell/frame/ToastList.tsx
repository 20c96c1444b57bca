import { useEffect, useMemo } from 'preact/hooks';
import { useStore } from 'zustand';
import { createToastStore, listenForToasts, type ToastStore } from '../../shared/api/toast';

const TONE: Record<string, string> = {
  success: 'border-emerald-400/40',
  error: 'border-red-400/50',
  info: 'border-white/15',
  warning: 'border-amber-400/50',
};

/** Shows the toasts raised in this window through "show-toast". */
export function ToastList({ compact = false, store }: { compact?: boolean; store?: ToastStore }) {
  const toasts = useMemo(() => store ?? createToastStore(), [store]);
  useEffect(() => listenForToasts(toasts), [toasts]);
  const list = useStore(toasts, (state) => state.toasts);
  const dismiss = useStore(toasts, (state) => state.dismiss);

  return (
    <div
      class={`pointer-events-none fixed right-4 z-50 flex flex-col gap-2 ${compact ? 'bottom-2 text-sm' : 'bottom-4'}`}
      role="status"
      aria-live="polite"
    >
      {list.map((toast) => (
        <button
          type="button"
          key={toast.id}
          data-type={toast.type}
          class={`pointer-events-auto rounded-md border bg-neutral-900/95 px-3 py-2 text-left text-white shadow-lg transition-opacity duration-300 ${TONE[toast.type] ?? ''} ${toast.leaving ? 'opacity-0' : 'opacity-100'}`}
          onClick={() => dismiss(toast.id)}
        >
          {toast.message}
        </button>
      ))}
    </div>
  );
}
