import { SERVICE_ORIGIN, trackingRefused } from '../../shared/analytics/analytics';

export const KEEP_ALIVE_MS = 240_000;

let roomId: string | null = null;
let since = 0;

/** Starts the keep-alive for the mounted room (or stops it with null). */
export function keepAliveRoom(id: string | null, now = Date.now()): void {
  roomId = id;
  since = now;
}

export const playbackEventUrl = (id: string) => `${SERVICE_ORIGIN}/${encodeURIComponent(id.trim().toLowerCase())}`;

/**
 * Called by a player that really plays: every 240 s of playing the room counts as in use once
 * more, through the page statistics (unless the user refused tracking).
 */
export function playbackKeepAlive(now = Date.now(), send: (url: string) => void = sendPlayback): void {
  if (!roomId || now - since < KEEP_ALIVE_MS) return;
  since = now;
  send(playbackEventUrl(roomId));
}

function sendPlayback(url: string): void {
  if (trackingRefused()) return;
  import('@plausible-analytics/tracker')
    .then(
      (tracker) => tracker.track('Playback', { interactive: false, url }),
      () => undefined,
    )
    .catch(() => undefined);
}
