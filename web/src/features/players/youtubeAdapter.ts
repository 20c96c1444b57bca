import { debugLog } from './contract';
import type { PlayerState } from './core/startRetries';
import { YOUTUBE_EMBED_HOST } from './vendorScripts';
import { YT_STATE, type YouTubeApi, type YouTubePlayer } from './youtubeTypes';

const IFRAME_ALLOW =
  'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share';

const STATES: Record<number, PlayerState> = {
  [YT_STATE.unstarted]: 'unstarted',
  [YT_STATE.ended]: 'ended',
  [YT_STATE.playing]: 'playing',
  [YT_STATE.paused]: 'paused',
  [YT_STATE.buffering]: 'buffering',
  [YT_STATE.cued]: 'cued',
};

export const youtubeState = (state: number | undefined): PlayerState =>
  (state === undefined ? undefined : STATES[state]) ?? 'other';

function playerVars(): Record<string, string | number> {
  return {
    enablejsapi: 1,
    controls: 1,
    disablekb: 0,
    fs: 1,
    autoplay: 0,
    modestbranding: 1,
    rel: 0,
    playsinline: 1,
    origin: location.origin,
  };
}

/** Calls into the vendor player; a throwing call is logged and the next tick tries again. */
function safely<T>(run: () => T): T | undefined {
  try {
    return run();
  } catch (error) {
    debugLog('youtube player call failed', error);
    return undefined;
  }
}

export interface YouTubeEvents {
  onReady(): void;
  onStateChange(state: PlayerState): void;
  onError(data: unknown): void;
}

/** The IFrame API player in the calls the player core makes; none of them throws. */
export class YouTubeAdapter {
  constructor(private readonly player: YouTubePlayer) {}

  /** Makes the player in `host` (its iframe dressed as the page wants it); throws when the API does. */
  static mount(api: YouTubeApi, host: HTMLElement, videoId: string | null, events: YouTubeEvents): YouTubeAdapter {
    const element = document.createElement('div');
    host.replaceChildren(element);
    const options: ConstructorParameters<YouTubeApi['Player']>[1] = {
      host: YOUTUBE_EMBED_HOST,
      width: '100%',
      height: '100%',
      playerVars: playerVars(),
      events: {
        onReady: () => events.onReady(),
        onStateChange: (event) => events.onStateChange(youtubeState(Number(event.data))),
        onError: (event) => events.onError(event.data),
      },
    };
    if (videoId !== null) options.videoId = videoId;
    const adapter = new YouTubeAdapter(new api.Player(element, options));
    const frame = host.querySelector('iframe');
    if (frame) {
      frame.setAttribute('allow', IFRAME_ALLOW);
      frame.setAttribute('allowfullscreen', '');
      frame.setAttribute('referrerpolicy', 'strict-origin-when-cross-origin');
      frame.title = 'YouTube video player';
    }
    return adapter;
  }

  state(): PlayerState {
    return youtubeState(safely(() => this.player.getPlayerState()));
  }

  /** The position in seconds, when the player gives one. */
  seconds(): number | undefined {
    return safely(() => this.player.getCurrentTime());
  }

  /** Sets the level; sound only when it is above 0 and the page may play sound. */
  setVolume(level: number, audible: boolean): void {
    safely(() => this.player.setVolume(level));
    if (level > 0 && audible) safely(() => this.player.unMute());
    else safely(() => this.player.mute());
  }

  mute(): void {
    safely(() => this.player.mute());
  }

  play(): void {
    safely(() => this.player.playVideo());
  }

  pause(): void {
    safely(() => this.player.pauseVideo());
  }

  seek(seconds: number): void {
    safely(() => this.player.seekTo(seconds, true));
  }

  /** Loads a video at `startSeconds`, playing, or cued when it should wait. */
  load(videoId: string, startSeconds: number, playing: boolean): void {
    const options = { videoId, startSeconds };
    safely(() => (playing ? this.player.loadVideoById(options) : this.player.cueVideoById(options)));
  }

  destroy(): void {
    safely(() => this.player.destroy());
  }
}
