import { useRef } from 'preact/hooks';
import { SettingsView, type SettingsViewProps } from './SettingsView';

/**
 * The settings as a dialog over a dimmed page; a press and release on the backdrop closes it. In
 * the desktop frame it leaves the header alone: that is the window's title bar, with its controls.
 */
export function SettingsDialog(props: SettingsViewProps) {
  // A press that starts inside the dialog and ends on the backdrop (a text selection) is no close.
  const pressed = useRef(false);
  return (
    <div
      class="settings-backdrop fixed inset-0 z-50 flex items-center justify-center bg-black/55 p-6"
      data-settings-backdrop
      onPointerDown={(event) => (pressed.current = event.target === event.currentTarget)}
      onPointerUp={(event) => {
        if (pressed.current && event.target === event.currentTarget) props.onClose();
        pressed.current = false;
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        class="settings-surface flex h-[min(42rem,100%)] w-[min(60rem,100%)] overflow-hidden rounded-2xl border border-[var(--theme-border)] shadow-2xl"
      >
        <SettingsView {...props} />
      </div>
    </div>
  );
}
