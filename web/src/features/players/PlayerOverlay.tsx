import { useState } from 'preact/hooks';

const watchUrl = (videoId: string) => `https://www.youtube.com/watch?v=${encodeURIComponent(videoId)}`;

/** What a YouTube error shows over the player, with a way to retry and to learn why. */
export function PlayerOverlay({ code, videoId, onReload }: { code: string; videoId: string; onReload(): void }) {
  const [info, setInfo] = useState(false);
  const blocked = code === '153';
  return (
    <div
      role="alert"
      class="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-black/80 p-4 text-center text-white"
      data-player-error={code}
    >
      {blocked ? (
        <>
          <p class="font-semibold">Browser blocked by YouTube</p>
          <p class="text-sm">YouTube could not identify the site embedding this player.</p>
        </>
      ) : (
        <p class="text-sm">This video is unavailable in the embedded player.</p>
      )}
      <div class="flex gap-2">
        <button type="button" class="rounded border px-3 py-1" onClick={onReload}>
          Reload player
        </button>
        <button
          type="button"
          class="rounded border px-3 py-1"
          aria-label="Why is this blocked?"
          onClick={() => setInfo(true)}
        >
          ?
        </button>
      </div>
      {info ? (
        <div role="dialog" aria-label="YouTube playback blocked" class="mt-2 rounded bg-neutral-900 p-3 text-sm">
          <p class="font-semibold">YouTube playback blocked</p>
          <p>Some videos can only be played on YouTube itself, or are not available in your region.</p>
          <p>Reloading the player often helps; otherwise skip to the next song or watch it on YouTube.</p>
          <div class="mt-2 flex justify-center gap-2">
            <a class="rounded border px-3 py-1" href={watchUrl(videoId)} target="_blank" rel="noreferrer">
              Open on YouTube
            </a>
            <button type="button" class="rounded border px-3 py-1" onClick={() => setInfo(false)}>
              Got it
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
