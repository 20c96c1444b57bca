import type { ComponentChildren } from 'preact';

/** A titled group of rows with an optional line under it. */
export function Section({
  id,
  title,
  description,
  footer,
  children,
}: {
  id?: string;
  title?: string;
  description?: string;
  footer?: string;
  children: ComponentChildren;
}) {
  return (
    <section id={id} class="settings-section scroll-mt-4 space-y-2" aria-label={title} tabIndex={id ? -1 : undefined}>
      {title ? <h3 class="px-1 text-[0.7rem] font-semibold uppercase tracking-wider opacity-60">{title}</h3> : null}
      {description ? <p class="px-1 text-xs opacity-70">{description}</p> : null}
      <div class="divide-y divide-[var(--theme-border)] overflow-hidden rounded-xl border border-[var(--theme-border)] bg-white/[0.03]">
        {children}
      </div>
      {footer ? <p class="px-1 text-xs opacity-60">{footer}</p> : null}
    </section>
  );
}

/** One row: a label and description on the left, its control on the right. */
export function Row({
  id,
  title,
  description,
  children,
}: {
  id?: string;
  title: string;
  description?: string | undefined;
  children?: ComponentChildren;
}) {
  return (
    <div id={id} class="settings-row flex items-center gap-4 px-4 py-3" tabIndex={id ? -1 : undefined}>
      <div class="min-w-0 flex-1">
        <div class="text-sm font-medium">{title}</div>
        {description ? <div class="text-xs opacity-70">{description}</div> : null}
      </div>
      {children}
    </div>
  );
}

interface SwitchRowProps {
  id?: string;
  title: string;
  description?: string | undefined;
  checked: boolean;
  disabled?: boolean;
  onChange(checked: boolean): void;
}

export function SwitchRow({ id, title, description, checked, disabled = false, onChange }: SwitchRowProps) {
  return (
    <Row id={id} title={title} description={description}>
      <input
        type="checkbox"
        role="switch"
        class="settings-switch"
        aria-label={title}
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.currentTarget.checked)}
      />
    </Row>
  );
}

export const buttonClass =
  'rounded-lg border border-[var(--theme-border)] px-3 py-1.5 text-sm font-medium hover:bg-white/10 disabled:cursor-default disabled:opacity-50 disabled:hover:bg-transparent';
export const primaryButtonClass =
  'rounded-lg bg-violet-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-violet-500 disabled:cursor-default disabled:opacity-50';
export const fieldClass =
  'h-9 min-w-0 flex-1 rounded-lg border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] px-3 text-sm outline-none focus:border-violet-400';
