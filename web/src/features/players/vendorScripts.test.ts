import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  loadSoundCloudApi,
  loadYouTubeApi,
  SOUNDCLOUD_API_URL,
  YOUTUBE_API_URL,
  YOUTUBE_LOAD_TIMEOUT_MS,
} from './vendorScripts';

type ReadyWindow = Window & { onYouTubeIframeAPIReady?: () => void };
const win = window as ReadyWindow;
const scripts = (src: string) =>
  [...document.head.querySelectorAll('script')].filter((s) => s.getAttribute('src') === src);

beforeEach(() => {
  // The page's own report of each failed load.
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  delete win.onYouTubeIframeAPIReady;
  document.head.replaceChildren();
});

// The page has no network here, so every provider script fails to load, as in the sandbox.
describe.each([
  { provider: 'YouTube', src: YOUTUBE_API_URL, load: loadYouTubeApi },
  { provider: 'SoundCloud', src: SOUNDCLOUD_API_URL, load: loadSoundCloudApi },
])('$provider script that fails to load', ({ src, load }) => {
  it('leaves no element and no ready wrapper behind, however often it is retried', async () => {
    const pageHook = vi.fn();
    win.onYouTubeIframeAPIReady = pageHook;
    for (let attempt = 0; attempt < 3; attempt++) {
      await expect(load()).rejects.toThrow();
      expect(scripts(src)).toHaveLength(0);
      expect(win.onYouTubeIframeAPIReady).toBe(pageHook);
    }
  });
});

describe('YouTube script that never calls back', () => {
  it('is removed with its ready wrapper when the load times out, and a retry adds one of each', async () => {
    vi.useFakeTimers();
    // The script's request hangs: neither its load nor its error ever reaches the element.
    const hang = (event: Event) => event.stopPropagation();
    document.head.addEventListener('error', hang, true);
    const pageHook = vi.fn();
    win.onYouTubeIframeAPIReady = pageHook;
    for (let attempt = 0; attempt < 3; attempt++) {
      const loading = loadYouTubeApi();
      const outcome = expect(loading).rejects.toThrow('Unable to load the YouTube player API');
      await vi.advanceTimersByTimeAsync(YOUTUBE_LOAD_TIMEOUT_MS);
      await outcome;
      expect(scripts(YOUTUBE_API_URL)).toHaveLength(0);
      expect(win.onYouTubeIframeAPIReady).toBe(pageHook);
    }
    const loading = loadYouTubeApi();
    expect(scripts(YOUTUBE_API_URL)).toHaveLength(1);
    win.onYouTubeIframeAPIReady?.();
    await loading;
    expect(pageHook).toHaveBeenCalledTimes(1);
    document.head.removeEventListener('error', hang, true);
  });
});
