import { useRouteData } from '../../shared/router/components';
import {
  detectSystem,
  orderedDownloads,
  SYSTEM_NAMES,
  type AppsData,
  type DesktopRelease,
  type VisitorSystem,
} from './apps';
import { FeatureFrame, FeatureSectionView, RelatedPages } from './FeaturePage';
import { EXPLORE, related, START_ROOM } from './features';

const released = (at: string | null) => {
  if (!at) return null;
  const date = new Date(at);
  return Number.isNaN(date.getTime())
    ? null
    : date.toLocaleDateString('en-US', { year: 'numeric', month: 'long', day: 'numeric' });
};

const mobile = (system: VisitorSystem) => system === 'android' || system === 'ios';

function ReleaseCard({ release, system }: { release: DesktopRelease | null; system: VisitorSystem }) {
  if (!release) {
    return (
      <section
        class="rounded-xl border border-white/10 bg-white/5 p-5"
        aria-label="Desktop release"
        data-release="none"
      >
        <h2 class="text-lg font-semibold">Quib desktop</h2>
        <p class="mt-2 opacity-80">
          No desktop release is available to download right now. Check back soon; in the meantime Quib works in your
          browser.
        </p>
      </section>
    );
  }
  const downloads = orderedDownloads(release.downloads, system);
  const own = downloads[0]?.system === system ? downloads[0] : undefined;
  const date = released(release.publishedAt);
  return (
    <section
      class="rounded-xl border border-white/10 bg-white/5 p-5"
      aria-label="Desktop release"
      data-release={release.version}
    >
      <h2 class="text-lg font-semibold">Quib desktop {release.version}</h2>
      {date && <p class="mt-1 text-sm opacity-70">Released {date}</p>}
      {own ? (
        <a
          href={own.url}
          rel="noopener"
          class="mt-4 inline-block rounded-lg bg-violet-600 px-4 py-2 text-sm font-semibold text-white hover:bg-violet-500"
          data-download={own.system}
        >
          Download for {SYSTEM_NAMES[own.system]}
        </a>
      ) : (
        <p class="mt-3 opacity-80">
          {mobile(system)
            ? 'The desktop app is for computers. On your phone, Quib runs in the browser, and it can be the remote for the desktop app.'
            : `There is no desktop download for ${SYSTEM_NAMES[system]} yet.`}
        </p>
      )}
      {downloads.length > (own ? 1 : 0) && (
        <ul class="mt-4 flex flex-col gap-1 text-sm" aria-label="Other downloads">
          {downloads
            .filter((download) => download !== own)
            .map((download) => (
              <li key={download.url}>
                <a
                  href={download.url}
                  rel="noopener"
                  class="text-[var(--theme-accent)] underline-offset-4 hover:underline"
                  data-download={download.system}
                >
                  {download.label}
                </a>
              </li>
            ))}
        </ul>
      )}
    </section>
  );
}

const DESKTOP = {
  title: 'What the desktop app adds',
  paragraphs: ['Quib desktop carries the whole of Quib in its own window, and adds what a browser tab cannot do:'],
  points: [
    'A tray icon with a now-playing panel: the current song, its progress, play, skip, mute and volume.',
    'Your keyboard’s media keys, and a native menu with shortcuts.',
    'A floating mini-player that stays above your other apps when you leave a room.',
    'Casting a room to a Chromecast on your network.',
    'Pairing your phone as a remote.',
    'Starting at login, and updating itself when a new release is out.',
  ],
};

const PHONES = {
  title: 'On your phone',
  paragraphs: [
    'Open Quib in your phone’s browser to join rooms, add songs and videos, vote and chat.',
    'Paired with the desktop app, your phone becomes its remote: play, pause, skip, switch rooms and turn the party view on and off, while the music keeps playing on the computer. Turn on “Allow remote control” in the desktop app’s settings and scan the code it shows.',
  ],
};

const TV = {
  id: 'tv-and-cast',
  title: 'TVs and Chromecast',
  paragraphs: [
    'From the desktop app, open a room and cast it to a Chromecast on the same network. The TV runs Quib’s own receiver, joins the room by itself and plays it in sync, while you keep adding, voting and skipping from your computer.',
    'A TV or projector connected to a computer works too: party mode and cinema mode show the room full screen with a QR code, so everyone in the room can join from their phones.',
  ],
};

export function AppsPage() {
  const data = useRouteData<AppsData | undefined>();
  const system = detectSystem(navigator.userAgent);
  return (
    <FeatureFrame
      page="apps"
      heading="Quib on your computer, phone and TV"
      lead="Listen and watch together wherever you are: in the browser, in the desktop app, with your phone as the remote, or on the big screen."
      actions={[START_ROOM, EXPLORE]}
    >
      <p class="text-sm opacity-70" data-system={system}>
        {system === 'unknown' ? 'We could not tell which system you use.' : `You are on ${SYSTEM_NAMES[system]}.`}
      </p>
      <ReleaseCard release={data?.release ?? null} system={system} />
      <FeatureSectionView section={DESKTOP} />
      <FeatureSectionView section={PHONES} />
      <FeatureSectionView section={TV} />
      <RelatedPages links={related('cinema', 'listening', 'faq')} />
    </FeatureFrame>
  );
}
