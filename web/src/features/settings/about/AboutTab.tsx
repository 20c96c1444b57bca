import type { ComponentChildren, JSX } from 'preact';
import { primaryButtonClass, Row, Section } from '../controls';
import { parseReleaseNotes } from './releaseNotes';
import { ReleaseReactions } from './ReleaseReactions';
import { SERVICE_LINKS } from '../../../shared/api/serviceAddresses';
import { updateButton, runUpdateAction } from './updateControls';
import { useUpdateState, type UpdateBridge, type UpdateState } from './updateState';

function LinkRow({ id, label, description, href }: { id?: string; label: string; description?: string; href: string }) {
  return (
    <a
      id={id}
      href={href}
      target="_blank"
      rel="noreferrer"
      class="flex items-center gap-4 px-4 py-3 hover:bg-white/5 focus-visible:bg-white/5 focus-visible:outline-none"
    >
      <span class="min-w-0 flex-1">
        <span class="block text-sm font-medium">{label}</span>
        {description ? <span class="mt-0.5 block text-xs opacity-70">{description}</span> : null}
      </span>
      <span aria-hidden="true" class="text-sm opacity-50">
        ↗
      </span>
    </a>
  );
}

function AppBlock({ version }: { version: string | null }) {
  return (
    <section
      id="setting-about-app"
      aria-label="About Quib"
      tabIndex={-1}
      class="settings-section flex scroll-mt-4 items-center gap-4 px-1"
    >
      <img src="/logo.png" alt="" width={64} height={64} class="h-16 w-16 rounded-2xl shadow-lg shadow-black/30" />
      <div>
        <h2 class="text-xl font-semibold tracking-tight">Quib</h2>
        <p class="text-sm opacity-80">A shared queue. A room for everyone.</p>
        <p class="mt-1 text-xs opacity-60">{version ? `Quib Desktop · Version ${version}` : 'Quib Desktop'}</p>
      </div>
    </section>
  );
}

/** Release notes as text nodes: a release's notes are never markup. */
function NotesBody({ notes }: { notes: string }) {
  const parsed = parseReleaseNotes(notes);
  if (parsed.kind === 'text')
    return parsed.text ? <p class="whitespace-pre-line text-sm opacity-90">{parsed.text}</p> : null;
  return (
    <div class="space-y-3">
      {parsed.sections.map((section) => (
        <div key={section.title}>
          <h4 class="text-xs font-semibold uppercase tracking-wider text-violet-500">{section.title}</h4>
          <ul class="mt-1 list-disc space-y-1 pl-5 text-sm">
            {section.items.map((item, index) => (
              <li key={index}>{item}</li>
            ))}
          </ul>
        </div>
      ))}
    </div>
  );
}

function NotesPanel({
  version,
  notes,
  open,
  children,
}: {
  version: string;
  notes: string;
  open: boolean;
  children?: ComponentChildren;
}) {
  return (
    <details open={open} class="group px-4 py-3" data-release-notes={version}>
      <summary class="flex cursor-pointer list-none items-center gap-2 [&::-webkit-details-marker]:hidden">
        <span aria-hidden="true" class="text-xs opacity-60 transition-transform group-open:rotate-90">
          ▶
        </span>
        <span class="text-sm font-medium">What’s New</span>
        <span class="text-xs opacity-60">{`Quib Desktop ${version}`}</span>
      </summary>
      <div class="mt-3 pl-5">
        <NotesBody notes={notes} />
        {children}
      </div>
    </details>
  );
}

function ProgressBar({ progress }: { progress: number | null }) {
  const known = progress !== null;
  return (
    <div
      role="progressbar"
      aria-label="Update download"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={known ? progress : undefined}
      class="relative h-1.5 overflow-hidden rounded-full bg-[var(--theme-border)]"
    >
      <div
        class={`absolute inset-y-0 left-0 rounded-full bg-violet-400 ${known ? 'transition-[width]' : 'w-1/3 animate-pulse'}`}
        style={known ? { width: `${progress}%` } : undefined}
      />
    </div>
  );
}

function SoftwareUpdate({ bridge, state }: { bridge: UpdateBridge; state: UpdateState | null }) {
  const button = updateButton(state?.status);
  const found = state?.notes && state.version ? { version: state.version, notes: state.notes } : null;
  return (
    <Section
      id="setting-about-updates"
      title="Software Update"
      footer="Quib checks for updates automatically. Updating downloads the signed release, installs it and restarts Quib."
    >
      <Row title={state?.version ? `Quib ${state.version}` : 'Releases'} description={state?.message || undefined}>
        <button
          type="button"
          class={`shrink-0 ${primaryButtonClass}`}
          disabled={!button.enabled}
          onClick={() => void runUpdateAction(bridge, state?.status)}
        >
          {button.label}
        </button>
      </Row>
      {state?.status === 'downloading' ? (
        <div class="px-4 py-3">
          <ProgressBar progress={state.progress} />
        </div>
      ) : null}
      {found ? <NotesPanel version={found.version} notes={found.notes} open /> : null}
      {bridge.version ? (
        <NotesPanel version={bridge.version} notes={bridge.releaseNotes} open={!found}>
          <ReleaseReactions version={bridge.version} />
        </NotesPanel>
      ) : null}
      <LinkRow
        label="Full Changelog"
        description="Every Quib Desktop release and what changed."
        href={SERVICE_LINKS.changelog}
      />
    </Section>
  );
}

/** The About tab of the settings: the app, its updates, where to find help, the playback services. */
export function AboutTab(): JSX.Element {
  const { bridge, state } = useUpdateState();
  return (
    <div class="space-y-6">
      <AppBlock version={bridge?.version || null} />
      {bridge ? <SoftwareUpdate bridge={bridge} state={state} /> : null}
      <Section title="Explore & Support">
        <LinkRow label="Quib Website" description="Rooms, news and the web app." href={SERVICE_LINKS.website} />
        <LinkRow
          id="setting-about-help"
          label="Quib Help & FAQ"
          description="Guides for rooms, playback and the desktop app."
          href={SERVICE_LINKS.help}
        />
        <LinkRow label="Frequently Asked Questions" href={SERVICE_LINKS.faq} />
        <LinkRow
          id="setting-report-issue"
          label="Report an issue"
          description="Tell us what went wrong or what you’d like to see."
          href={SERVICE_LINKS.issues}
        />
        <LinkRow label="Privacy Policy" href={SERVICE_LINKS.privacy} />
        <LinkRow label="Terms of Service" href={SERVICE_LINKS.terms} />
      </Section>
      <Section
        id="setting-about-providers"
        title="Playback Services"
        footer="Quib is an independent app and is not endorsed by YouTube or SoundCloud."
      >
        <Row title="YouTube" description="Video search and playback in Music and Watch rooms." />
        <Row title="SoundCloud" description="Tracks through SoundCloud’s official player in Music rooms." />
      </Section>
    </div>
  );
}
