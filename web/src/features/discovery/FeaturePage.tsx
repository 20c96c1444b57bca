import type { ComponentChildren } from 'preact';
import { Link } from '../../shared/router/components';

export interface PageLink {
  label: string;
  to: string;
}

export interface FeatureSection {
  /** The anchor other pages and moved addresses point at. */
  id?: string;
  title: string;
  paragraphs: readonly string[];
  points?: readonly string[];
}

export interface Feature {
  /** The value of `data-page`, for tests and styles. */
  page: string;
  title: string;
  heading: string;
  lead: string;
  actions: readonly PageLink[];
  sections: readonly FeatureSection[];
  related: readonly PageLink[];
}

const primaryAction = 'rounded-lg bg-violet-600 px-4 py-2 text-sm font-semibold text-white hover:bg-violet-500';
const secondaryAction = 'rounded-lg border border-white/15 px-4 py-2 text-sm hover:bg-white/10';

export function PageActions({ actions }: { actions: readonly PageLink[] }) {
  return (
    <nav class="mt-6 flex flex-wrap gap-3" aria-label="Get started">
      {actions.map((action, index) => (
        <Link key={action.to} to={action.to} class={index === 0 ? primaryAction : secondaryAction}>
          {action.label}
        </Link>
      ))}
    </nav>
  );
}

export function FeatureSectionView({ section }: { section: FeatureSection }) {
  return (
    <section id={section.id} class="scroll-mt-16" aria-labelledby={section.id ? `${section.id}-title` : undefined}>
      <h2 id={section.id ? `${section.id}-title` : undefined} class="text-lg font-semibold">
        {section.title}
      </h2>
      {section.paragraphs.map((text) => (
        <p key={text} class="mt-2 leading-relaxed opacity-80">
          {text}
        </p>
      ))}
      {section.points && (
        <ul class="mt-3 list-disc space-y-1 pl-6 opacity-80">
          {section.points.map((point) => (
            <li key={point}>{point}</li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function RelatedPages({ links }: { links: readonly PageLink[] }) {
  if (links.length === 0) return null;
  return (
    <nav class="border-t border-white/10 pt-6" aria-label="More about Quib">
      <h2 class="text-sm font-semibold uppercase tracking-wide opacity-60">More about Quib</h2>
      <ul class="mt-3 flex flex-wrap gap-x-5 gap-y-2 text-sm">
        {links.map((link) => (
          <li key={link.to}>
            <Link to={link.to} class="text-[var(--theme-accent)] underline-offset-4 hover:underline">
              {link.label} →
            </Link>
          </li>
        ))}
      </ul>
    </nav>
  );
}

/** The frame of the pages that describe what Quib does: a heading, a lead, ways in, then sections. */
export function FeatureFrame({
  page,
  heading,
  lead,
  actions,
  children,
}: {
  page: string;
  heading: string;
  lead: string;
  actions: readonly PageLink[];
  children: ComponentChildren;
}) {
  return (
    <main class="mx-auto w-full max-w-3xl px-6 py-10" data-page={page}>
      <header>
        <h1 class="text-3xl font-semibold tracking-tight">{heading}</h1>
        <p class="mt-3 text-lg leading-relaxed opacity-80">{lead}</p>
        <PageActions actions={actions} />
      </header>
      <div class="mt-10 flex flex-col gap-8">{children}</div>
    </main>
  );
}

export function FeaturePage({ feature }: { feature: Feature }) {
  return (
    <FeatureFrame page={feature.page} heading={feature.heading} lead={feature.lead} actions={feature.actions}>
      {feature.sections.map((section) => (
        <FeatureSectionView key={section.title} section={section} />
      ))}
      <RelatedPages links={feature.related} />
    </FeatureFrame>
  );
}
