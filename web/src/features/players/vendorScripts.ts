/** The provider scripts, only ever from these fixed addresses. */
export const YOUTUBE_API_URL = 'https://www.youtube.com/iframe_api';
export const SOUNDCLOUD_API_URL = 'https://w.soundcloud.com/player/api.js';
export const YOUTUBE_EMBED_HOST = 'https://www.youtube-nocookie.com';
export const SOUNDCLOUD_WIDGET_URL = 'https://w.soundcloud.com/player/';
export const SOUNDCLOUD_TRACKS_URL = 'https://api.soundcloud.com/tracks/';
export const YOUTUBE_LOAD_TIMEOUT_MS = 15_000;

const loads = new Map<string, Promise<void>>();

/** The page's script elements for an address. */
function scriptsOf(src: string): HTMLScriptElement[] {
  return [...document.head.querySelectorAll('script')].filter((script) => script.getAttribute('src') === src);
}

/** Adds the script in place of any element left for its address; a failed one leaves none. */
function addScript(src: string): Promise<void> {
  for (const stale of scriptsOf(src)) stale.remove();
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.async = true;
    script.onload = () => resolve();
    script.onerror = () => {
      script.remove();
      reject(new Error(`failed to load ${src}`));
    };
    document.head.append(script);
  });
}

function once(src: string, load: () => Promise<void>): Promise<void> {
  let running = loads.get(src);
  if (!running) {
    running = load().catch((error: unknown) => {
      // A failed load may be tried again by the next player.
      loads.delete(src);
      throw error;
    });
    loads.set(src, running);
  }
  return running;
}

type YouTubeWindow = Window & { YT?: { Player?: unknown }; onYouTubeIframeAPIReady?: () => void };

/** The IFrame Player API, once per page; fails after 15 s. */
export function loadYouTubeApi(): Promise<void> {
  return once(YOUTUBE_API_URL, () => {
    const win = window as YouTubeWindow;
    if (win.YT?.Player) return Promise.resolve();
    return new Promise<void>((resolve, reject) => {
      const previous = win.onYouTubeIframeAPIReady;
      const ready = () => {
        clearTimeout(timer);
        previous?.();
        resolve();
      };
      // A failed load gives the ready hook back, so a retry wraps what was there before and not
      // every earlier attempt.
      const fail = (error: Error) => {
        clearTimeout(timer);
        if (win.onYouTubeIframeAPIReady === ready) win.onYouTubeIframeAPIReady = previous;
        for (const script of scriptsOf(YOUTUBE_API_URL)) script.remove();
        reject(error);
      };
      const timer = setTimeout(() => fail(new Error('Unable to load the YouTube player API')), YOUTUBE_LOAD_TIMEOUT_MS);
      win.onYouTubeIframeAPIReady = ready;
      addScript(YOUTUBE_API_URL).catch((error: unknown) => {
        fail(error instanceof Error ? error : new Error('Unable to load the YouTube player API'));
      });
    });
  });
}

/** The Widget API, added to the page once. */
export function loadSoundCloudApi(): Promise<void> {
  return once(SOUNDCLOUD_API_URL, () => {
    if ((window as Window & { SC?: { Widget?: unknown } }).SC?.Widget) return Promise.resolve();
    return addScript(SOUNDCLOUD_API_URL);
  });
}

/** The YouTube embed address of a video, every part encoded. */
export function youtubeEmbedUrl(videoId: string, vars: Record<string, string | number>): string {
  const query = new URLSearchParams(Object.entries(vars).map(([key, value]) => [key, String(value)]));
  return `${YOUTUBE_EMBED_HOST}/embed/${encodeURIComponent(videoId)}?${query.toString()}`;
}

const isAddress = (value: string) => /^https?:\/\//i.test(value);

/** What the SoundCloud widget plays for an item: its page, or the API's track address. */
export function soundCloudTrackUrl(
  item: { providerUrl?: string | undefined; sourceId: string },
  preferProviderUrl = true,
): string {
  if (preferProviderUrl && item.providerUrl) return item.providerUrl;
  if (isAddress(item.sourceId)) return item.sourceId;
  return SOUNDCLOUD_TRACKS_URL + encodeURIComponent(item.sourceId.replace(/^(?:soundcloud:tracks:)+/, ''));
}

export function soundCloudWidgetUrl(track: string, vars: Record<string, string | boolean>): string {
  const query = new URLSearchParams({ url: track });
  for (const [key, value] of Object.entries(vars)) query.set(key, String(value));
  return `${SOUNDCLOUD_WIDGET_URL}?${query.toString()}`;
}
