/** The part of the IFrame Player API that the players use. */
export interface YouTubePlayer {
  loadVideoById(options: { videoId: string; startSeconds?: number }): void;
  cueVideoById(options: { videoId: string; startSeconds?: number }): void;
  seekTo(seconds: number, allowSeekAhead: boolean): void;
  playVideo(): void;
  pauseVideo(): void;
  setVolume(volume: number): void;
  mute(): void;
  unMute(): void;
  getCurrentTime(): number;
  getPlayerState(): number;
  destroy(): void;
}

export interface YouTubeEvent {
  target: YouTubePlayer;
  data?: unknown;
}

export interface YouTubeApi {
  Player: new (
    element: HTMLElement,
    options: {
      host?: string;
      videoId?: string;
      width?: string | number;
      height?: string | number;
      playerVars?: Record<string, string | number>;
      events?: {
        onReady?(event: YouTubeEvent): void;
        onStateChange?(event: YouTubeEvent): void;
        onError?(event: YouTubeEvent): void;
      };
    },
  ) => YouTubePlayer;
}

export const YT_STATE = { unstarted: -1, ended: 0, playing: 1, paused: 2, buffering: 3, cued: 5 } as const;

export const youtubeApi = () => (window as Window & { YT?: YouTubeApi }).YT ?? null;
