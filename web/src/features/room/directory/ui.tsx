import type { ComponentChildren } from 'preact';

/** The column a page of this group sits in, with its heading. */
export function PageColumn({
  page,
  title,
  lead,
  children,
}: {
  page: string;
  title: string;
  lead?: string;
  children?: ComponentChildren;
}) {
  return (
    <main class="mx-auto w-full max-w-3xl px-6 py-8" data-page={page}>
      <h1 class="text-2xl font-semibold tracking-tight">{title}</h1>
      {lead && <p class="mt-1 text-sm opacity-70">{lead}</p>}
      <div class="mt-6 space-y-6">{children}</div>
    </main>
  );
}

export function Card({ title, children, label }: { title?: string; label?: string; children: ComponentChildren }) {
  return (
    <section
      class="rounded-xl border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] p-4"
      aria-label={label ?? title}
    >
      {title && <h2 class="mb-3 text-sm font-semibold uppercase tracking-wide opacity-70">{title}</h2>}
      {children}
    </section>
  );
}

export interface SwitchProps {
  name: string;
  label: string;
  description?: string;
  value?: string;
  checked: boolean;
  disabled?: boolean;
  onChange(checked: boolean): void;
}

/** A yes/no setting, posted with its value ("true" unless given) when on. */
export function Switch({ name, label, description, value = 'true', checked, disabled, onChange }: SwitchProps) {
  return (
    <label class={`flex items-start gap-3 py-2 ${disabled ? 'opacity-50' : 'cursor-pointer'}`}>
      <input
        type="checkbox"
        role="switch"
        class="mt-1 h-4 w-4 accent-violet-500"
        name={name}
        value={value}
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.currentTarget.checked)}
      />
      <span>
        <span class="block text-sm font-medium">{label}</span>
        {description && <span class="block text-xs opacity-70">{description}</span>}
      </span>
    </label>
  );
}

export const buttonClass =
  'rounded-lg bg-violet-600 px-4 py-2 text-sm font-semibold text-white hover:bg-violet-500 disabled:opacity-50';
export const quietButtonClass =
  'rounded-lg border border-[var(--theme-border)] px-3 py-2 text-sm hover:bg-[var(--theme-bg-hover)] disabled:opacity-50';
export const fieldClass =
  'w-full rounded-lg border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] px-3 py-2 text-sm outline-none focus:border-violet-400';
