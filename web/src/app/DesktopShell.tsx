import type { ComponentChildren } from 'preact';
import { TitleBar } from './TitleBar';

/** The main window's frame: the header (the window's title bar) over the sidebar and the page. */
export default function DesktopShell({ children }: { children: ComponentChildren }) {
  return (
    <div class="desktop-shell flex h-screen flex-col" data-shell-frame="desktop">
      <header class="desktop-drag flex h-[3.25rem] shrink-0 items-stretch border-b border-[var(--theme-border)]">
        <TitleBar />
      </header>
      <div class="flex min-h-0 flex-1">
        <aside class="w-[14.5rem] shrink-0 border-r border-[var(--theme-border)]" />
        <div class="min-w-0 flex-1 overflow-auto">{children}</div>
      </div>
    </div>
  );
}
