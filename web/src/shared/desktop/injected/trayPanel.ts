// The tray panel's script: it runs at document start in every document of the panel window and
// acts only in the top-level document of the panel's own page. It renders the feed of the player
// window's track, and sends the user's clicks, the volume and the page's height to the native
// side. Titles and names come from other users: they only ever become text nodes.
import { framework, LOCAL_ORIGIN, quietly, type Framework } from './framework';
import { pageChannelClass } from './pageChannel';

const PAGE_PATH = '/tray.html';
const PLACEHOLDER =
  'data:image/svg+xml,' +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 200">' +
      '<rect width="200" height="200" rx="24" fill="#16161c"/>' +
      '<circle cx="100" cy="100" r="72" fill="#1f1f27"/>' +
      '<circle cx="100" cy="100" r="52" fill="#2a2a34"/>' +
      '<circle cx="100" cy="100" r="18" fill="#141418"/>' +
      '<circle cx="100" cy="100" r="6" fill="#c7c7d1"/>' +
      '<path d="M100 28 A72 72 0 0 1 172 100" fill="none" stroke="#3a3a46" stroke-width="6" stroke-linecap="round"/>' +
      '</svg>',
  );
const YOUTUBE_HQ = /^(https:\/\/i\.ytimg\.com\/vi\/[A-Za-z0-9_-]+\/)hqdefault\.jpg(\?.*)?$/;
const YOUTUBE_MQ = /^https:\/\/i\.ytimg\.com\/vi\/[A-Za-z0-9_-]+\/mqdefault\.jpg(\?.*)?$/;

/** A progress message's `data`, as the panel feed sends it. */
interface PanelProgress {
  elapsed?: unknown;
  duration?: unknown;
  fraction?: unknown;
  seconds?: unknown;
  total?: unknown;
}

/** A track message's `data`, as the panel feed sends it. */
interface PanelTrack {
  title?: unknown;
  publisher?: unknown;
  roomName?: unknown;
  thumbnailUrl?: unknown;
  durationMs?: number;
  volume?: unknown;
  isPlaying?: boolean;
  canPlay?: boolean;
  canSkip?: boolean;
}

type PanelEvent = { kind?: string; data?: unknown } | null | undefined;

function control<T extends HTMLElement = HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error('Missing tray control ' + id);
  return element as T;
}

// The `hidden` attribute, which the SVG glyphs have no property for.
function hide(element: Element, hidden: boolean): void {
  element.toggleAttribute('hidden', hidden);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

// The cover: a YouTube thumbnail first tries its sharper WebP variant and falls back to the
// address the track carries; the picture shows once it has loaded.
function coverView(image: HTMLImageElement): (address: unknown) => void {
  let last: string | null = null;
  let fallback = PLACEHOLDER;
  let candidate: string | null = null;
  function useFallback() {
    candidate = null;
    image.setAttribute('src', fallback);
  }
  image.addEventListener('error', () => {
    if (candidate !== null && image.getAttribute('src') === candidate) useFallback();
  });
  image.addEventListener('load', () => {
    // YouTube answers a missing variant with a 120 × 90 stand-in picture.
    if (candidate !== null && image.naturalWidth === 120 && image.naturalHeight === 90) {
      if (image.getAttribute('src') === candidate) useFallback();
      return;
    }
    image.classList.remove('opacity-0');
  });
  return function show(address) {
    const given = text(address);
    if (given === last) return;
    last = given;
    const normal = given.trim() || PLACEHOLDER;
    const medium = normal.replace(YOUTUBE_HQ, '$1mqdefault.jpg$2');
    candidate = YOUTUBE_MQ.test(medium)
      ? medium.replace('/vi/', '/vi_webp/').replace('mqdefault.jpg', 'mqdefault.webp')
      : null;
    fallback = normal;
    image.classList.add('opacity-0');
    image.setAttribute('src', candidate !== null ? candidate : fallback);
  };
}

function setup(fw: Framework): void {
  const main = document.querySelector('main');
  if (!main) return;
  const playback = control<HTMLButtonElement>('playback');
  const skip = control<HTMLButtonElement>('skip');
  const mute = control('mute');
  const volume = control<HTMLInputElement>('volume');
  const showCover = coverView(control<HTMLImageElement>('cover'));
  const position = control('position');
  const PageChannel = pageChannelClass(fw);

  function showVolume(level: number) {
    volume.value = String(level);
    volume.setAttribute('aria-valuetext', level + ' percent');
    control('volume-fill').style.clipPath = 'inset(0 ' + (100 - level) + '% 0 0)';
    const silent = level === 0;
    mute.title = silent ? 'Unmute' : 'Mute';
    mute.setAttribute('aria-label', mute.title);
    hide(control('muted'), !silent);
    hide(control('audible'), silent);
  }

  function showProgress(p: PanelProgress) {
    control('elapsed').textContent = text(p.elapsed);
    control('duration').textContent = text(p.duration);
    position.style.transform = 'scaleX(' + Number(p.fraction) + ')';
    const bar = position.closest('[role="progressbar"]') || position.parentElement!;
    bar.setAttribute('aria-valuenow', String(p.seconds));
    bar.setAttribute('aria-valuemax', String(p.total));
  }

  function showTrack(t: PanelTrack | null) {
    hide(control('track'), t === null);
    hide(control('empty'), t !== null);
    if (t === null) return;
    control('title').textContent = text(t.title);
    control('artist').textContent = text(t.publisher) || text(t.roomName);
    showCover(t.thumbnailUrl);
    hide(control('progress'), !((t.durationMs as number) > 0));
    playback.disabled = t.canPlay === false;
    const label = t.isPlaying ? 'Pause' : 'Play';
    playback.title = label;
    playback.setAttribute('aria-label', label);
    hide(control('play'), !!t.isPlaying);
    hide(control('pause'), !t.isPlaying);
    skip.disabled = t.canSkip === false;
    const skipLabel = t.canSkip ? 'Skip' : 'Skipping is off in this room';
    skip.setAttribute('aria-label', skipLabel);
    control('skip-hint').title = skipLabel;
    showVolume(Number(t.volume));
  }

  const channel = new PageChannel((message) => {
    const event = message as PanelEvent;
    if (!event) return;
    if (event.kind === 'progress') showProgress((event.data || {}) as PanelProgress);
    else showTrack(event.data === undefined ? null : (event.data as PanelTrack | null));
  });

  main.addEventListener('click', (event) => {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const button = target.closest('button:not(:disabled)');
    const command = button && button.getAttribute('data-command');
    if (command) quietly(fw, 'tray_command', { command });
  });

  volume.addEventListener('input', () => {
    showVolume(Number(volume.value));
    quietly(fw, 'tray_command', { command: 'volume:' + volume.value });
  });

  let lastHeight = 0;
  new ResizeObserver(() => {
    const height = Math.ceil(main.getBoundingClientRect().height);
    if (height === lastHeight) return;
    lastHeight = height;
    quietly(fw, 'tray_resize', { height });
  }).observe(main);

  quietly(fw, 'tray_state', { onState: channel });
}

if (window.top === window && window.location.origin === LOCAL_ORIGIN && window.location.pathname === PAGE_PATH) {
  const fw = framework();
  if (fw) {
    let started = false;
    const start = () => {
      if (started) return;
      started = true;
      setup(fw);
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
    else start();
  }
}
