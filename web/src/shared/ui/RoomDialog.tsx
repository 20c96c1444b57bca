import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';

interface RoomDialogProps {
  /** The room panel the dialog shows, as `data-room-panel` names it. */
  panel: string;
  title: string;
  /** The dialog's accessible name. */
  label: string;
  onClose(): void;
  /** A sheet along the window's right edge rather than a box in its middle. */
  side?: boolean;
  /** The box's width, as a class (`max-w-md`). */
  width: string;
  /** What the title bar shows after the title. */
  status?: ComponentChildren;
  /** Escape anywhere in the window closes the dialog; dialogs with a field of their own decide it there. */
  closeOnEscape?: boolean;
  children: ComponentChildren;
}

/**
 * The frame of a room's dialog: the dimmed overlay (a click on it closes), the box, and its title bar
 * with the close button.
 */
export function RoomDialog({
  panel,
  title,
  label,
  onClose,
  side = false,
  width,
  status,
  closeOnEscape = false,
  children,
}: RoomDialogProps) {
  useEffect(() => {
    if (!closeOnEscape) return;
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [closeOnEscape, onClose]);

  return (
    <div
      class={`fixed inset-0 z-40 flex ${side ? 'items-stretch justify-end' : 'items-center justify-center'} bg-black/50`}
      onClick={(event) => event.target === event.currentTarget && onClose()}
      data-room-panel={panel}
    >
      <section
        role="dialog"
        aria-label={label}
        class={
          side
            ? `flex w-full ${width} flex-col bg-[#1e1330] text-white shadow-2xl`
            : `w-full ${width} rounded-2xl bg-[#1e1330] p-5 text-white shadow-2xl`
        }
      >
        <header class={side ? 'flex items-center gap-3 border-b border-white/10 px-5 py-3' : 'mb-4 flex items-center'}>
          <h2 class="text-lg font-semibold">{title}</h2>
          {status}
          <button
            type="button"
            class="ml-auto rounded px-2 py-1 hover:bg-white/10"
            aria-label="Close"
            title="Close (Esc)"
            onClick={onClose}
          >
            ✕
          </button>
        </header>
        {children}
      </section>
    </div>
  );
}
