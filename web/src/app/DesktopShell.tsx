import type { ComponentChildren } from 'preact';

/** The main window's frame; the sidebar, title bar and inspector come with the desktop frame work. */
export default function DesktopShell({ children }: { children: ComponentChildren }) {
  return (
    <div class="desktop-shell flex h-screen flex-col" data-shell-frame="desktop">
      <div class="desktop-drag h-[3.25rem] shrink-0 border-b border-[var(--theme-border)]" />
      <div class="flex min-h-0 flex-1">
        <aside class="w-[14.5rem] shrink-0 border-r border-[var(--theme-border)]" />
        <div class="min-w-0 flex-1 overflow-auto">{children}</div>
      </div>
    </div>
  );
}
