import { useEffect, useRef, useState } from 'preact/hooks';
import type { Room, RoomMode, RoomSession, RoomSettings, RoomUpdateRequest, Source } from '../../shared/api/records';
import { showToast } from '../../shared/api/toast';
import type { RoomActionSender } from '../room/session';
import { buttonClass, fieldClass, Row, Section, SwitchRow } from './controls';
import {
  PROVIDER_LABELS,
  ROOM_TEXTS,
  roomControlStates,
  serverFooter,
  settingsUpdate,
  toggledSources,
} from './roomRules';

export interface RoomTabProps {
  room: Room;
  isAdmin: boolean;
  providers: readonly Source[];
  send: RoomActionSender;
  /** An answer of the room's action carried a room (and, for a login, the session). */
  onAnswer(room: Room, session?: RoomSession): void;
}

const MODES: { mode: RoomMode; label: string }[] = [
  { mode: 'server', label: 'Server' },
  { mode: 'host', label: 'Host' },
];

function ModeControl({ room, disabled, onMode }: { room: Room; disabled: boolean; onMode(mode: RoomMode): void }) {
  return (
    <Section
      id="setting-room-mode"
      title="Mode"
      footer={room.mode === 'host' ? ROOM_TEXTS.hostFooter : serverFooter(room)}
    >
      <div class="flex gap-1 p-2" role="radiogroup" aria-label="Room mode">
        {MODES.map(({ mode, label }) => (
          <button
            key={mode}
            type="button"
            role="radio"
            aria-checked={room.mode === mode}
            disabled={disabled}
            class={`flex-1 rounded-md px-3 py-1.5 text-sm ${room.mode === mode ? 'bg-[rgba(139,92,246,0.3)] font-medium' : 'hover:bg-white/5'} disabled:opacity-50`}
            onClick={() => room.mode !== mode && onMode(mode)}
          >
            {label}
          </button>
        ))}
      </div>
    </Section>
  );
}

function AdminBlock({
  room,
  isAdmin,
  password,
  onPassword,
  send,
  onAnswer,
}: Pick<RoomTabProps, 'room' | 'isAdmin' | 'send' | 'onAnswer'> & {
  password: string;
  onPassword(text: string): void;
}) {
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (isAdmin) {
    return (
      <Section
        id="setting-room-admin"
        title="Admin"
        footer="Admin sessions are remembered on this device until the room’s password changes."
      >
        <Row title="You’re an admin of this room" />
      </Section>
    );
  }
  const claim = !room.hasPassword;
  const submit = async (event: Event) => {
    event.preventDefault();
    if (checking || password === '') return;
    setChecking(true);
    setError(null);
    const answer = await send({ intent: 'joinRoom', password });
    setChecking(false);
    if (answer.error) return setError(answer.error);
    if (answer.room) onAnswer(answer.room, answer.session);
    onPassword('');
    showToast(claim ? 'Password set and admin granted!' : 'Logged in as admin!', 'success');
  };
  const label = claim ? 'New admin password' : 'Admin password';
  return (
    <Section
      id="setting-room-admin"
      title={claim ? 'Claim this room' : 'Unlock room settings'}
      footer={claim ? 'Set a password to claim this room. Anyone with it can manage the room.' : undefined}
    >
      <form class="space-y-2 px-4 py-3" onSubmit={(event) => void submit(event)}>
        <div class="flex gap-2">
          <input
            type="password"
            class={fieldClass}
            aria-label={label}
            placeholder={label}
            autocomplete={claim ? 'new-password' : 'current-password'}
            value={password}
            onInput={(event) => onPassword(event.currentTarget.value)}
          />
          <button type="submit" class={buttonClass} disabled={checking || password === ''}>
            {checking ? 'Checking…' : claim ? 'Set Password' : 'Log In'}
          </button>
        </div>
        {error ? (
          <p role="alert" class="text-xs text-red-400">
            {error}
          </p>
        ) : null}
      </form>
    </Section>
  );
}

interface PendingUpdate {
  mode?: RoomMode;
  settings: Partial<RoomSettings>;
}

const joined = (first: PendingUpdate | null, next: PendingUpdate): PendingUpdate => ({
  ...(first?.mode !== undefined ? { mode: first.mode } : {}),
  ...(next.mode !== undefined ? { mode: next.mode } : {}),
  settings: { ...first?.settings, ...next.settings },
});

function requestOf(update: PendingUpdate, settings: RoomSettings): RoomUpdateRequest {
  const request: RoomUpdateRequest =
    Object.keys(update.settings).length > 0 ? settingsUpdate(settings, update.settings) : {};
  return update.mode !== undefined ? { ...request, mode: update.mode } : request;
}

/**
 * One update of the room at a time: changes made while one is on its way wait and go out together,
 * on top of what the room answered, so a quick second change cannot undo the first. The switches
 * show the wanted values until the room answers; a refusal puts them back.
 */
function useRoomUpdates(room: Room, send: RoomActionSender, onAnswer: RoomTabProps['onAnswer']) {
  const [, rerender] = useState(0);
  const sending = useRef<PendingUpdate | null>(null);
  const waiting = useRef<PendingUpdate | null>(null);
  // The newest room known: the shown one, or a newer answer the page has not passed down yet.
  const latest = useRef(room);
  const given = useRef(room);
  if (given.current !== room) given.current = latest.current = room;
  const refresh = () => rerender((n) => n + 1);

  const flush = async () => {
    while (waiting.current) {
      const update = waiting.current;
      sending.current = update;
      waiting.current = null;
      refresh();
      const answer = await send({ intent: 'updateRoom', room: requestOf(update, latest.current.settings) });
      if (answer.error) showToast(answer.error, 'error');
      else if (answer.room) {
        latest.current = answer.room;
        onAnswer(answer.room);
      }
      sending.current = null;
      refresh();
    }
  };
  const queue = (next: PendingUpdate) => {
    waiting.current = joined(waiting.current, next);
    if (sending.current) refresh();
    else void flush();
  };

  const wanted = [sending.current, waiting.current].reduce<PendingUpdate>(
    (all, update) => (update ? joined(all, update) : all),
    { settings: {} },
  );
  const shown: Room = { ...room, mode: wanted.mode ?? room.mode, settings: { ...room.settings, ...wanted.settings } };
  return {
    shown,
    saving: sending.current !== null,
    change: (patch: Partial<RoomSettings>) => queue({ settings: patch }),
    setMode: (mode: RoomMode) => queue({ mode, settings: {} }),
  };
}

/** The room's own settings: every change goes to the room as "updateRoom". */
export function RoomTab({ room: given, isAdmin, providers, send, onAnswer }: RoomTabProps) {
  const [password, setPassword] = useState('');
  const { shown: room, saving, change, setMode } = useRoomUpdates(given, send, onAnswer);
  const rules = roomControlStates({ room, isAdmin, typingPassword: password !== '', providers });
  const settings = room.settings;

  // Nobody can be an admin of a room without a password, so "only admins can add" would lock
  // everyone out: the flag is switched off once per room.
  const cleared = useRef<string | null>(null);
  useEffect(() => {
    if (!rules.onlyAdminAddMustClear || cleared.current === room.id) return;
    cleared.current = room.id;
    change({ onlyAdminAddPlaylistItems: false });
  }, [rules.onlyAdminAddMustClear, room.id]);

  const locked = rules.locked;
  return (
    <>
      {saving ? (
        <p
          class="sticky top-0 z-10 w-fit rounded-md bg-[var(--theme-bg-surface)] px-2 py-1 text-xs"
          role="status"
          data-room-saving
        >
          Saving…
        </p>
      ) : null}
      <ModeControl room={room} disabled={locked} onMode={setMode} />
      <Section title="Queue">
        <SwitchRow
          id="setting-room-skip-allowed"
          title="Only admins can skip"
          checked={!settings.skipAllowed}
          disabled={locked}
          onChange={(on) => change({ skipAllowed: !on })}
        />
        <SwitchRow
          id="setting-room-democratic-skip"
          title="Vote to skip"
          description={room.mode === 'host' ? ROOM_TEXTS.hostDecidesSkips : undefined}
          checked={settings.democraticSkip}
          disabled={rules.voteToSkipDisabled}
          onChange={(on) => change({ democraticSkip: on })}
        />
        <SwitchRow
          id="setting-room-remove-on-play"
          title="Remove after playing"
          checked={settings.removeOnPlay}
          disabled={locked}
          onChange={(on) => change({ removeOnPlay: on })}
        />
        <SwitchRow
          id="setting-room-only-admin-add"
          title="Only admins can add"
          description={!room.hasPassword && password === '' ? ROOM_TEXTS.needsPassword : undefined}
          checked={settings.onlyAdminAddPlaylistItems ?? false}
          disabled={rules.onlyAdminAddDisabled}
          onChange={(on) => change({ onlyAdminAddPlaylistItems: on })}
        />
        <SwitchRow
          id="setting-room-allow-duplicates"
          title="Allow duplicates"
          checked={settings.allowDuplicates}
          disabled={locked}
          onChange={(on) => change({ allowDuplicates: on })}
        />
        <SwitchRow
          id="setting-room-playlist-import"
          title="Playlist import"
          checked={settings.playlistImport}
          disabled={locked}
          onChange={(on) => change({ playlistImport: on })}
        />
      </Section>
      <Section id="setting-room-sources" title="Sources">
        {providers.map((source) => (
          <SwitchRow
            key={source}
            title={`Allow ${PROVIDER_LABELS[source]}`}
            description={rules.lastSource === source ? ROOM_TEXTS.oneSource : undefined}
            checked={settings.enabledSources.includes(source)}
            disabled={locked || rules.lastSource === source}
            onChange={(on) =>
              change({ enabledSources: toggledSources(settings.enabledSources, providers, source, on) })
            }
          />
        ))}
      </Section>
      <Section title="Visibility">
        <SwitchRow
          id="setting-room-public"
          title="Public room"
          description={rules.publicDescription}
          checked={settings.public}
          disabled={rules.publicDisabled}
          onChange={(on) => change({ public: on })}
        />
      </Section>
      <AdminBlock
        room={room}
        isAdmin={isAdmin}
        password={password}
        onPassword={setPassword}
        send={send}
        onAnswer={onAnswer}
      />
    </>
  );
}
