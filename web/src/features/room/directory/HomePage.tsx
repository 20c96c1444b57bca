import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { RoomListEntry, RoomType } from '../../../shared/api/records';
import { showToast } from '../../../shared/api/toast';
import { RoomReminderCard } from './RoomReminderCard';
import { usePlaybackStore } from '../../playback/store';
import { Link, useFetcher, useLocation, useNavigate, useRouter } from '../../../shared/router/components';
import { readGeneration } from '../../../shared/storage/local';
import { generationAddress, PROMPT_MAX, type GenerationAnswer } from './generation';
import { buttonClass, fieldClass, quietButtonClass } from './ui';
import { isWatchRoom, roomTypeOfParam } from '../roomWords';
import { roomPath } from '../../../shared/storage/reminder';

/** What the join button says for the field's state. */
export function joinLabel({ text, ai, joining }: { text: string; ai: boolean; joining: boolean }): string {
  if (joining) return 'Joining…';
  if (ai) return 'Generate room';
  return text.trim() ? 'Join room' : 'Start a room';
}

/** A chosen suggestion's room address; ids are encoded like every other room address. */
export const suggestionAddress = (room: Pick<RoomListEntry, 'id'>) => roomPath(room.id);

function Suggestions({ text, onPick }: { text: string; onPick(room: RoomListEntry): void }) {
  const fetcher = useFetcher();
  const trimmed = text.trim();
  useEffect(() => {
    if (!trimmed) return;
    const timer = setTimeout(() => void fetcher.load(`/resources/suggestions?q=${encodeURIComponent(trimmed)}`), 200);
    return () => clearTimeout(timer);
  }, [trimmed]);
  const rooms = trimmed ? ((fetcher.data as { rooms?: RoomListEntry[] } | undefined)?.rooms ?? []) : [];
  if (rooms.length === 0) return null;
  return (
    <ul
      class="mt-2 overflow-hidden rounded-lg border border-[var(--theme-border)] bg-[var(--theme-bg-surface)]"
      aria-label="Matching rooms"
    >
      {rooms.map((room) => (
        <li key={room.id}>
          <button
            type="button"
            class="flex w-full items-center justify-between px-3 py-2 text-left text-sm hover:bg-[var(--theme-bg-hover)]"
            onClick={() => onPick(room)}
          >
            <span class="truncate">{room.name}</span>
            <span class="ml-3 shrink-0 text-xs opacity-60">
              {room.listenerCount > 0 ? `${room.listenerCount} listening` : 'Join'}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}

export function HomePage({ children }: { children?: ComponentChildren }) {
  const location = useLocation();
  const navigate = useNavigate();
  const router = useRouter();
  const query = new URLSearchParams(location.search);
  const ai = query.get('mode') === 'ai';
  const roomType: RoomType = roomTypeOfParam(query.get('type'));
  const state = (location.state ?? {}) as { generationPrompt?: unknown };
  const hasPrompt = typeof state.generationPrompt === 'string';
  const [text, setText] = useState(hasPrompt ? (state.generationPrompt as string) : '');
  const [joining, setJoining] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const generator = useFetcher();
  const generating = generator.state !== 'idle';
  const roomActive = usePlaybackStore((s) => s.currentPlaylistItem !== null);
  const redirected = useRef(false);

  useEffect(() => {
    if (hasPrompt || redirected.current) return;
    const stored = readGeneration(roomType);
    if (stored) {
      redirected.current = true;
      void navigate(generationAddress(stored), { replace: true });
    }
  }, [hasPrompt, roomType, navigate]);

  useEffect(() => {
    const answer = generator.data as GenerationAnswer | undefined;
    if (!answer) return;
    if ('error' in answer) showToast(answer.error, 'error');
    else if (answer.generation.roomType === roomType) void navigate(generationAddress(answer.generation));
  }, [generator.data, roomType, navigate]);

  const submit = async () => {
    if (generating || joining) return;
    const trimmed = text.trim();
    if (ai) {
      if (trimmed)
        void generator.submit({ intent: 'generateRoom', prompt: trimmed, roomType }, { method: 'post', action: '/' });
      return;
    }
    if (!trimmed) return void navigate(isWatchRoom(roomType) ? '/rooms/create?type=watch' : '/rooms/create');
    setJoining(true);
    setError(null);
    await router.submit({ intent: 'joinRoom', roomCode: trimmed, roomType }, { method: 'post', action: '/' });
    setJoining(false);
    const answer = router.getSnapshot().actionData as { error?: string } | undefined;
    if (answer?.error) setError(answer.error);
  };

  const modeAddress = (nextAi: boolean, nextType: RoomType) => {
    const next = new URLSearchParams(location.search);
    if (nextAi) next.set('mode', 'ai');
    else next.delete('mode');
    if (isWatchRoom(nextType)) next.set('type', 'watch');
    else next.delete('type');
    const q = next.toString();
    return q ? `/?${q}` : '/';
  };

  return (
    <main class="mx-auto flex w-full max-w-2xl flex-col gap-6 px-6 py-10" data-page="Quib">
      <RoomReminderCard
        roomActive={roomActive}
        firstPage={location.key === 'initial'}
        onJoin={(id) => void navigate(roomPath(id))}
      />
      <header>
        <h1 class="text-3xl font-semibold tracking-tight">
          {isWatchRoom(roomType) ? 'Watch together' : 'Listen together'}
        </h1>
        <p class="mt-1 text-sm opacity-70">
          Join a room by its name, start your own, or let Quib build one from a prompt.
        </p>
      </header>
      <div class="flex gap-2" role="tablist" aria-label="Room type">
        {(['MUSIC', 'WATCH'] as const).map((type) => (
          <Link
            key={type}
            to={modeAddress(ai, type)}
            replace
            role="tab"
            aria-selected={roomType === type}
            class={`${quietButtonClass} ${roomType === type ? 'bg-[var(--theme-bg-hover)]' : ''}`}
          >
            {isWatchRoom(type) ? 'Watch' : 'Music'}
          </Link>
        ))}
        <Link
          to={modeAddress(!ai, roomType)}
          replace
          class={`${quietButtonClass} ml-auto ${ai ? 'border-violet-400' : ''}`}
          aria-pressed={ai}
        >
          {ai ? 'Join by name' : 'Create with AI'}
        </Link>
      </div>
      <form
        class="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <div class="flex gap-2">
          <input
            class={fieldClass}
            name={ai ? 'prompt' : 'roomCode'}
            aria-label={ai ? 'Describe the playlist you want' : 'Room name or code'}
            placeholder={ai ? 'Late-night synthwave for a rainy drive' : 'Room name or code'}
            maxLength={ai ? PROMPT_MAX : 100}
            autoComplete="off"
            value={text}
            onInput={(event) => setText(event.currentTarget.value)}
          />
          <button type="submit" class={`${buttonClass} shrink-0 whitespace-nowrap`} disabled={joining || generating}>
            {generating ? 'Generating…' : joinLabel({ text, ai, joining })}
          </button>
        </div>
        {error && (
          <p role="alert" class="text-sm text-red-300">
            {error}
          </p>
        )}
        {!ai && !joining && <Suggestions text={text} onPick={(room) => void navigate(suggestionAddress(room))} />}
      </form>
      <nav class="flex flex-wrap gap-3 text-sm">
        <Link to="/library" class="underline-offset-4 hover:underline">
          Your library
        </Link>
        <Link to="/rooms/explore" class="underline-offset-4 hover:underline">
          Explore public rooms
        </Link>
        <Link
          to={isWatchRoom(roomType) ? '/rooms/create?type=watch' : '/rooms/create'}
          class="underline-offset-4 hover:underline"
        >
          Create a room
        </Link>
      </nav>
      {children}
    </main>
  );
}
