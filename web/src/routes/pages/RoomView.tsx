import { useEffect, useState } from 'preact/hooks';
import type { PlaylistItem } from '../../api/records';
import { CastButton } from '../../cast/CastButton';
import { resyncPlayback, setPlaying } from '../../playback/controls';
import { usePlayerRights } from '../../playback/rights';
import { usePlaybackStore } from '../../playback/store';
import { useVolumeStore } from '../../playback/volume';
import { ChatPanel } from '../../room/ChatPanel';
import { useChatStream } from '../../room/chatStream';
import { filterQueue, QueueList } from '../../room/QueueList';
import { adminLogin, removePlaylistItem, skipCurrent, useRoomSession, votePlaylistItem } from '../../room/session';
import { useQueueStore, useRoomStore } from '../../room/stores';
import { useChatPreferenceStore } from '../../storage/stores';
import { useRoomMenus } from '../../menus/useRoomMenus';
import { useShareCommands } from '../../share/useShareCommands';

const clock = (ms: number) => {
  const seconds = Math.max(0, Math.floor(ms / 1_000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
};

/** The position text, written once per second from the reference times (the store need not tick). */
function Progress() {
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  const [text, setText] = useState('');
  useEffect(() => {
    const update = () => {
      const s = usePlaybackStore.getState();
      const total = s.currentPlaylistItem?.duration ?? 0;
      setText(s.currentPlaylistItem ? `${clock(s.getActualPositionMs())}${total > 0 ? ` / ${clock(total * 1_000)}` : ''}` : '');
    };
    update();
    const timer = setInterval(() => document.visibilityState !== 'hidden' && update(), 1_000);
    const unsubscribe = usePlaybackStore.subscribe(update);
    return () => {
      clearInterval(timer);
      unsubscribe();
    };
  }, [item?.id]);
  return <span class="text-xs tabular-nums" data-progress>{text}</span>;
}

function Transport() {
  const rights = usePlayerRights();
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  const isPlaying = usePlaybackStore((s) => s.isPlaying);
  const localChanges = usePlaybackStore((s) => s.hasLocalPlaybackChanges);
  const skipping = useRoomSession((s) => s.skipping);
  const volume = useVolumeStore((s) => s.volume);
  const volumeStore = useVolumeStore.getState();
  return (
    <section aria-label="Now playing" class="flex flex-col gap-2" data-transport>
      <div>
        <p class="font-medium" data-now-title>{item ? item.title : 'Nothing is playing'}</p>
        {item ? <p class="text-sm opacity-70">{item.publisher ?? 'Unknown artist'}</p> : null}
        <Progress />
      </div>
      <div class="flex flex-wrap items-center gap-2">
        <button type="button" class="rounded border px-3" disabled={!rights.canPlay} onClick={() => setPlaying(!isPlaying)}>
          {isPlaying ? 'Pause' : 'Play'}
        </button>
        <button type="button" class="rounded border px-3" disabled={!rights.canSkip || skipping} onClick={() => void skipCurrent()}>
          Skip
        </button>
        {localChanges && !rights.isHost ? (
          <button type="button" class="rounded border px-3" onClick={() => void resyncPlayback()}>
            Resync playback
          </button>
        ) : null}
        <button type="button" class="rounded border px-2" onClick={() => (volume > 0 ? volumeStore.mute() : volumeStore.unmute())}>
          {volume > 0 ? 'Mute' : 'Unmute'}
        </button>
        <input
          type="range"
          min={0}
          max={100}
          aria-label="Volume"
          value={volume}
          onInput={(event) => volumeStore.setVolume(Number(event.currentTarget.value))}
        />
      </div>
    </section>
  );
}

function AdminLogin() {
  const isAdmin = useRoomStore((s) => s.isAdmin);
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  if (isAdmin) return <p class="text-xs opacity-70" data-admin>Admin</p>;
  const submit = async (event: Event) => {
    event.preventDefault();
    if (!password || pending) return;
    setPending(true);
    const failure = await adminLogin(password);
    setPending(false);
    setError(failure);
    if (!failure) setPassword('');
  };
  return (
    <form class="flex flex-wrap items-center gap-2" onSubmit={(event) => void submit(event)} data-admin-login>
      <input
        type="password"
        class="rounded border px-2"
        aria-label="Room password"
        autocomplete="current-password"
        value={password}
        onInput={(event) => setPassword(event.currentTarget.value)}
      />
      <button type="submit" class="rounded border px-3" disabled={pending}>
        Log in as admin
      </button>
      {error ? <p role="alert" class="w-full text-xs">{error}</p> : null}
    </form>
  );
}

function Queue({ restricted }: { restricted: boolean }) {
  const items = useQueueStore((s) => s.playlistItems);
  const current = usePlaybackStore((s) => s.currentPlaylistItem?.id ?? null);
  const isAdmin = useRoomStore((s) => s.isAdmin);
  const votePending = useRoomSession((s) => s.votePending);
  const queuedCount = useRoomSession((s) => s.queuedCount);
  const [filter, setFilter] = useState('');
  const queue = items.filter((item) => item.id !== current);
  const shown = filterQueue(queue, filter);
  const total = queuedCount ?? queue.length;
  const count = filter.trim() ? `${shown.length}/${total}` : String(total);
  return (
    <section aria-label="Up next" class="flex flex-col gap-2" data-queue>
      <div class="flex items-center gap-2">
        <h2 class="font-semibold">Up next</h2>
        <span class="text-xs opacity-70" data-queue-count>{count}</span>
        <input class="ml-auto rounded border px-2 text-sm" aria-label="Filter the queue" value={filter} onInput={(event) => setFilter(event.currentTarget.value)} />
      </div>
      <QueueList
        items={shown}
        actions={{
          canVote: !restricted && !votePending,
          canRemove: isAdmin,
          onVote: (item: PlaylistItem) => void votePlaylistItem(item.id),
          onRemove: (item: PlaylistItem) => void removePlaylistItem(item.id),
        }}
      />
    </section>
  );
}

function Chat({ roomId, panel, restricted }: { roomId: string; panel: string; restricted: boolean }) {
  const preference = useChatPreferenceStore((s) => s.enabled);
  const open = panel === 'chat' || preference;
  const { feed, state, connection } = useChatStream(roomId, open);
  if (!open) return null;
  return <ChatPanel feed={feed} state={state} connection={connection} restricted={restricted} />;
}

/** The room page: what plays, the queue, chat and the admin login, read from the room's stores. */
export default function RoomView({ panel }: { panel: string }) {
  const room = useRoomStore((s) => s.room);
  const listeners = useRoomStore((s) => s.usersCount);
  const generating = useRoomSession((s) => s.isGenerating);
  const generationError = useRoomSession((s) => s.generationError);
  const rights = usePlayerRights();
  useRoomMenus();
  useShareCommands();
  if (!room) return <main class="p-6" data-page="room" />;
  const restricted = rights.restriction !== null;
  return (
    <main class="flex flex-col gap-6 p-6" data-page="room" data-room-id={room.id} data-panel={panel}>
      <header class="flex flex-wrap items-baseline gap-3">
        <h1 class="text-2xl font-semibold">{room.name}</h1>
        <span class="text-sm opacity-70" data-listeners>{`${listeners} listening`}</span>
        {rights.restriction ? <span class="rounded bg-red-900/40 px-2 text-sm" data-restriction>{rights.restriction}</span> : null}
        <CastButton roomId={room.id} />
      </header>
      {generating ? <p class="text-sm">Generating songs…</p> : null}
      {generationError ? <p role="alert" class="text-sm">{generationError}</p> : null}
      <Transport />
      <AdminLogin />
      <div class="grid gap-6 md:grid-cols-2">
        <Queue restricted={restricted} />
        <Chat roomId={room.id} panel={panel} restricted={restricted} />
      </div>
    </main>
  );
}
