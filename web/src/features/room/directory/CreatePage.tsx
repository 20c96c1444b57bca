import { useEffect, useRef, useState } from 'preact/hooks';
import { NEW_ROOM_SETTINGS, type RoomType, type Source } from '../../../shared/api/records';
import { showToast } from '../../../shared/api/toast';
import {
  useActionData,
  useFetcher,
  useLocation,
  useNavigate,
  useNavigation,
  useRouteData,
  useRouter,
} from '../../../shared/router/components';
import type { CreateLoaderData } from './createRoute';
import { generationAddress, PROMPT_MAX, type GenerationAnswer } from './generation';
import { useNameReservation, type NameState } from './reservation';
import { buttonClass, Card, fieldClass, PageColumn, quietButtonClass, Switch } from './ui';
import { isWatchRoom, roomTypeOfParam } from '../roomWords';

export const NAME_MISSING = 'Enter a room name before starting the session.';
export const NAME_TAKEN = 'That room name is already in use. Choose another name.';
const SOURCE_NAMES: Record<Source, string> = { youtube: 'YouTube', soundcloud: 'SoundCloud' };

const NAME_NOTES: Record<NameState, string> = {
  idle: 'Pick a name people can type to join.',
  checking: 'Checking this name…',
  available: 'This name is yours while you set up the room.',
  taken: NAME_TAKEN,
  error: '',
};

type Settings = Omit<typeof NEW_ROOM_SETTINGS, 'skipVoteThreshold' | 'maxContinuousAdds' | 'enabledSources'>;
const SWITCHES: { key: keyof Settings; label: string; description: string }[] = [
  { key: 'skipAllowed', label: 'Allow skipping', description: 'Listeners can skip what is playing.' },
  { key: 'democraticSkip', label: 'Skip by vote', description: 'A skip needs the votes of half the room.' },
  {
    key: 'removeOnPlay',
    label: 'Remove items once played',
    description: 'The queue only holds what is still to come.',
  },
  { key: 'allowDuplicates', label: 'Allow duplicates', description: 'The same item can be queued more than once.' },
  { key: 'playlistImport', label: 'Playlist import', description: 'Whole playlists can be added at once.' },
];

function GeneratePanel({
  roomType,
  autoFocus,
  initialPrompt,
}: {
  roomType: RoomType;
  autoFocus: boolean;
  initialPrompt: string;
}) {
  const fetcher = useFetcher();
  const navigate = useNavigate();
  const [prompt, setPrompt] = useState(initialPrompt);
  const field = useRef<HTMLTextAreaElement>(null);
  const answer = fetcher.data as GenerationAnswer | undefined;
  const busy = fetcher.state !== 'idle';
  useEffect(() => {
    if (autoFocus) field.current?.focus();
  }, [autoFocus]);
  useEffect(() => {
    if (!answer) return;
    if ('error' in answer) showToast(answer.error, 'error');
    else if (answer.generation.roomType === roomType) void navigate(generationAddress(answer.generation));
  }, [answer, roomType, navigate]);
  return (
    <Card title="Start with AI">
      <form
        class="space-y-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (busy) return;
          void fetcher.submit(
            { intent: 'generateRoom', prompt, roomType },
            { method: 'post', action: '/rooms/create' },
          );
        }}
      >
        <label class="block text-sm" for="generation-prompt">
          Describe the playlist and Quib makes the room for you.
        </label>
        <textarea
          id="generation-prompt"
          ref={field}
          class={`${fieldClass} min-h-20`}
          name="prompt"
          maxLength={PROMPT_MAX}
          placeholder={
            isWatchRoom(roomType) ? 'A trip through the solar system' : 'Late-night synthwave for a rainy drive'
          }
          value={prompt}
          onInput={(event) => setPrompt(event.currentTarget.value)}
        />
        <div class="flex items-center justify-between">
          <span class="text-xs opacity-60">
            {prompt.length}/{PROMPT_MAX}
          </span>
          <button type="submit" class={buttonClass} disabled={busy || !prompt.trim()}>
            {busy ? 'Generating…' : 'Generate room'}
          </button>
        </div>
      </form>
    </Card>
  );
}

export function CreatePage() {
  const data = useRouteData<CreateLoaderData | undefined>();
  const actionData = useActionData<{ error?: string } | undefined>();
  const location = useLocation();
  const router = useRouter();
  const navigation = useNavigation();
  const query = new URLSearchParams(location.search);
  const roomType: RoomType = roomTypeOfParam(query.get('type'));
  const [name, setName] = useState(() => data?.createRoomName || query.get('name') || '');
  const [password, setPassword] = useState('');
  const [mode, setMode] = useState<'server' | 'host'>('server');
  const [settings, setSettings] = useState<Settings>(() => ({ ...NEW_ROOM_SETTINGS }));
  const providers = data?.providers ?? [];
  const [sources, setSources] = useState<Source[]>(() => [...NEW_ROOM_SETTINGS.enabledSources]);
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const form = useRef<HTMLFormElement>(null);
  const names = useNameReservation(name);
  const loading = navigation.state !== 'idle';
  const state = (location.state ?? {}) as { generationPrompt?: unknown };

  useEffect(() => {
    if (actionData?.error) {
      setCreating(false);
      setError(actionData.error);
    }
  }, [actionData]);
  useEffect(() => {
    if (data?.rateLimitMessage) showToast(data.rateLimitMessage, 'warning');
  }, [data]);

  const setPasswordText = (text: string) => {
    setPassword(text);
    // Admin-only adding and a public listing are only safe behind an admin password.
    if (!text) setSettings((s) => ({ ...s, onlyAdminAddPlaylistItems: false, public: false }));
  };

  const submitForm = (token: string) => {
    const element = form.current;
    if (!element) return;
    const body = new FormData(element);
    body.set('reservationToken', token);
    void router.submit(body, { method: 'post', action: '/rooms/create' });
  };

  const create = async (event: Event) => {
    event.preventDefault();
    if (creating) return;
    setError(null);
    if (!name.trim()) return setError(NAME_MISSING);
    if (names.state === 'taken') return setError(NAME_TAKEN);
    if (settings.public && !password) return setError('Add an admin password before making this room public.');
    setCreating(true);
    if (names.state === 'available' && names.reservation) return submitForm(names.reservation.token);
    const held = await names.reserveNow();
    if (held) submitForm(held.token);
    else setCreating(false);
  };

  const nameNote = names.state === 'error' ? (names.error ?? '') : NAME_NOTES[names.state];
  const watch = isWatchRoom(roomType);
  const aiFirst = query.get('ai') === '1';
  const generatePanel = (
    <GeneratePanel
      roomType={roomType}
      autoFocus={aiFirst}
      initialPrompt={typeof state.generationPrompt === 'string' ? state.generationPrompt : ''}
    />
  );
  return (
    <PageColumn
      page="Create a room"
      title={watch ? 'Create a watch room' : 'Create a room'}
      lead="Set up a shared queue, then invite people with its name."
    >
      {data?.error && (
        <p role="alert" class="rounded-lg bg-red-500/15 px-3 py-2 text-sm">
          {data.error}
        </p>
      )}
      {aiFirst && generatePanel}
      <form ref={form} method="post" action="/rooms/create" class="space-y-6" onSubmit={(event) => void create(event)}>
        <input type="hidden" name="intent" value="createRoom" />
        <input type="hidden" name="roomType" value={roomType} />
        <Card title="Room">
          <label class="block text-sm font-medium" for="room-name">
            Room name
          </label>
          <div class="mt-1 flex gap-2">
            <input
              id="room-name"
              name="name"
              class={fieldClass}
              autoComplete="off"
              maxLength={100}
              value={name}
              onInput={(event) => setName(event.currentTarget.value)}
            />
            <button
              type="button"
              class={`${quietButtonClass} whitespace-nowrap`}
              disabled={names.suggesting || loading}
              onClick={() => void names.suggest().then((picked) => picked && setName(picked))}
            >
              {names.suggesting ? 'Picking…' : 'Suggest a name'}
            </button>
          </div>
          <p
            class={`mt-1 text-xs ${names.state === 'taken' || names.state === 'error' ? 'text-red-300' : 'opacity-70'}`}
            data-name-state={names.state}
          >
            {nameNote}
          </p>
          <label class="mt-4 block text-sm font-medium" for="room-password">
            Admin password
          </label>
          <input
            id="room-password"
            name="password"
            type="password"
            class={`${fieldClass} mt-1`}
            autoComplete="new-password"
            value={password}
            onInput={(event) => setPasswordText(event.currentTarget.value)}
          />
          <p class="mt-1 text-xs opacity-70">Optional. Needed to manage the room from another device.</p>
        </Card>
        <Card title="Playback">
          <div class="flex gap-3" role="radiogroup" aria-label="Where the music plays">
            {(
              [
                ['server', 'Everyone plays along', 'Each listener’s device plays the room in sync.'],
                ['host', 'Host device plays', 'Only the host plays; others queue and vote.'],
              ] as const
            ).map(([value, label, description]) => (
              <label
                key={value}
                class={`flex-1 cursor-pointer rounded-lg border p-3 ${mode === value ? 'border-violet-400 bg-violet-500/10' : 'border-[var(--theme-border)]'}`}
              >
                <input
                  type="radio"
                  class="sr-only"
                  name="mode"
                  value={value}
                  checked={mode === value}
                  onChange={() => setMode(value)}
                />
                <span class="block text-sm font-medium">{label}</span>
                <span class="block text-xs opacity-70">{description}</span>
              </label>
            ))}
          </div>
        </Card>
        <Card title="Rules">
          {SWITCHES.map(({ key, label, description }) => (
            <Switch
              key={key}
              name={key}
              label={label}
              description={description}
              checked={!!settings[key]}
              onChange={(on) => setSettings((s) => ({ ...s, [key]: on }))}
            />
          ))}
          <Switch
            name="onlyAdminAddPlaylistItems"
            label="Only admins add items"
            description={
              password
                ? 'Listeners can vote and skip but not queue.'
                : 'Add an admin password to limit adding to admins'
            }
            checked={!!settings.onlyAdminAddPlaylistItems}
            disabled={!password}
            onChange={(on) => setSettings((s) => ({ ...s, onlyAdminAddPlaylistItems: on }))}
          />
          <Switch
            name="public"
            label="Public room"
            description={
              password ? 'Let anyone find this room in Browse' : 'Add an admin password to make this room public'
            }
            checked={settings.public}
            disabled={!password}
            onChange={(on) => setSettings((s) => ({ ...s, public: on }))}
          />
        </Card>
        <Card title="Sources">
          {(['youtube', 'soundcloud'] as const)
            .filter((source) => !watch || source === 'youtube')
            .map((source) => (
              <Switch
                key={source}
                name="enabledSources"
                value={source}
                label={SOURCE_NAMES[source]}
                description={providers.includes(source) ? undefined : 'Not available right now'}
                checked={providers.includes(source) && sources.includes(source)}
                disabled={!providers.includes(source)}
                onChange={(on) => setSources((s) => (on ? [...s, source] : s.filter((x) => x !== source)))}
              />
            ))}
        </Card>
        {error && (
          <p role="alert" class="rounded-lg bg-red-500/15 px-3 py-2 text-sm">
            {error}
          </p>
        )}
        <div class="flex justify-end">
          <button type="submit" class={buttonClass} disabled={creating}>
            {creating ? 'Creating…' : 'Create room'}
          </button>
        </div>
      </form>
      {!aiFirst && generatePanel}
    </PageColumn>
  );
}
