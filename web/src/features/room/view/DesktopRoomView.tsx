import { useEffect, useRef } from 'preact/hooks';
import type { Room } from '../../../shared/api/records';
import { useDesktopUiStore } from '../../../shared/ui/desktopUi';
import { Icon } from '../../../shared/ui/icons';
import { PAGE_COMMAND_EVENT, parsePageCommand } from '../../../shared/desktop/pageCommands';
import { queueRowMenuHandler } from '../../menus/queueMenu';
import { usePopOut } from './player/PersistentPlayerHost';
import { usePlayerSlot } from '../../playback/playerSlot';
import { usePlayerRights } from './player/rights';
import { usePlaybackStore } from '../../playback/store';
import { TransportBar } from './player/TransportBar';
import { emptyRoomTexts } from './player/transportControls';
import { useChatStream } from '../chatStream';
import { addLabel, partyLabel, isWatchRoom } from '../roomWords';
import { useRoomSession } from '../session';
import { useLocation, useNavigate } from '../../../shared/router/components';
import { RoomQrCode } from '../../share/RoomQrCode';
import { roomShareLink } from '../../share/shareLink';
import { useChatPreferenceStore } from '../../../shared/storage/stores';
import { roomPath } from '../../../shared/storage/reminder';
import { INSPECTOR_COMMANDS, splitRoomPath, toggleInspectorPanel, type InspectorPanel } from './inspector';
import { Inspector } from './Inspector';
import { isPartyView, leavesPartyView, partyViewAddress, useCinemaMode } from './partyView';

const roomWords = (room: Pick<Room, 'roomType'>) => ({
  kind: isWatchRoom(room.roomType) ? 'Watch room' : 'Music room',
  add: addLabel(room.roomType),
  party: partyLabel(room.roomType),
});

/** The party screen's card: how others join the room, with the code a phone scans from across the room. */
export function JoinCard({ room }: { room: Pick<Room, 'id' | 'name' | 'roomType'> }) {
  const link = roomShareLink(room.id);
  return (
    <section
      class="m-3 rounded-xl border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] p-4"
      aria-label="Join this room"
      data-join-card
    >
      <p class="text-[0.7rem] font-semibold uppercase tracking-wider text-[var(--theme-text-muted)]">
        {roomWords(room).kind}
      </p>
      <p class="mt-1 truncate text-lg font-semibold" title={room.name}>
        {room.name}
      </p>
      <div
        class="mt-3 flex justify-center rounded-lg bg-white p-2"
        role="img"
        aria-label={`Join ${room.name}`}
        data-join-code
      >
        <RoomQrCode link={link} size={160} />
      </div>
      <p class="mt-3 text-xs text-[var(--theme-text-muted)]">Join in a browser or the Quib apps:</p>
      <p class="mt-1 select-all break-all text-sm font-medium text-[var(--theme-accent)]" data-share-link>
        {link}
      </p>
    </section>
  );
}

function StageStatus({ restriction }: { restriction: string | null }) {
  const generating = useRoomSession((s) => s.isGenerating);
  const generationError = useRoomSession((s) => s.generationError);
  if (!generating && !generationError && !restriction) return null;
  return (
    <div class="absolute left-4 top-4 z-20 flex flex-col items-start gap-2 text-sm">
      {restriction ? (
        <span class="rounded-full bg-red-500/85 px-3 py-1 text-xs font-semibold text-white shadow" data-restriction>
          {restriction}
        </span>
      ) : null}
      {generating ? (
        <span class="rounded-full bg-black/55 px-3 py-1 text-xs font-medium text-white shadow backdrop-blur">
          Generating songs…
        </span>
      ) : null}
      {generationError ? (
        <p role="alert" class="max-w-sm rounded-lg bg-black/65 px-3 py-2 text-xs text-white shadow backdrop-blur">
          {generationError}
        </p>
      ) : null}
    </div>
  );
}

/** The player area: the players are laid over its slot; with the cover tint on, the room's picture glows behind them. */
function Stage({
  room,
  restriction,
  party,
  onExitParty,
  onAdd,
}: {
  room: Room;
  restriction: string | null;
  party: boolean;
  onExitParty(): void;
  onAdd(): void;
}) {
  const slot = usePlayerSlot<HTMLDivElement>();
  const item = usePlaybackStore((s) => s.currentPlaylistItem);
  // The artwork's glow colours the stage: it follows the cover tint setting like the tint itself.
  const tinted = useDesktopUiStore((s) => s.matchCoverColor);
  const words = roomWords(room);
  return (
    <section
      class="relative flex min-h-0 min-w-0 flex-1 flex-col overflow-hidden bg-[var(--theme-stage)] text-white"
      aria-label="Player"
      data-stage
    >
      {tinted && item?.thumbnailUrl ? (
        <img
          key={item.thumbnailUrl}
          src={item.thumbnailUrl}
          alt=""
          class="room-stage-backdrop pointer-events-none absolute inset-0 h-full w-full object-cover opacity-0"
          data-artwork
        />
      ) : null}
      <div class="room-stage-tint pointer-events-none absolute inset-0" />
      <StageStatus restriction={restriction} />
      {party ? (
        <div class="absolute right-4 top-4 z-20 flex items-center gap-3">
          <span class="max-w-72 truncate text-sm font-semibold drop-shadow">{room.name}</span>
          <button
            type="button"
            class="flex h-8 items-center gap-1.5 rounded-full bg-black/55 px-3 text-xs font-medium text-white shadow backdrop-blur hover:bg-black/70"
            title={`Exit ${words.party.toLowerCase()} (Esc)`}
            onClick={onExitParty}
            data-exit-party
          >
            <Icon name="exit" size={13} />
            {`Exit ${words.party.toLowerCase()}`}
          </button>
        </div>
      ) : null}
      <div
        ref={slot}
        class={`relative min-h-0 flex-1 ${party ? 'm-0' : 'm-5 overflow-hidden rounded-xl'}`}
        data-player-slot
      >
        {item ? null : (
          <div class="absolute inset-0 flex flex-col items-center justify-center gap-3 text-center">
            <span class="flex h-16 w-16 items-center justify-center rounded-2xl bg-white/10">
              <Icon name={isWatchRoom(room.roomType) ? 'video' : 'music'} size={28} />
            </span>
            <p class="text-lg font-semibold">Nothing playing</p>
            <p class="text-sm text-white/65">{emptyRoomTexts(room)}</p>
            <button
              type="button"
              class="mt-1 flex h-9 items-center gap-1.5 rounded-full bg-white px-4 text-sm font-semibold text-[#1e1330] hover:bg-white/90"
              onClick={onAdd}
            >
              <Icon name="plus" size={14} />
              {words.add}
            </button>
          </div>
        )}
      </div>
    </section>
  );
}

/** The inspector's panel toggles, as the transport's buttons and the page commands use them. */
function useInspectorToggle(room: Room) {
  const location = useLocation();
  const navigate = useNavigate();
  const open = useDesktopUiStore((s) => s.inspectorOpen);
  const state = useRef({ pathname: location.pathname, search: location.search, open });
  state.current = { pathname: location.pathname, search: location.search, open };
  const { panel } = splitRoomPath({ roomId: room.id, pathname: location.pathname });
  const toggle = (target: InspectorPanel) => {
    const change = toggleInspectorPanel(target, { roomId: room.id, ...state.current });
    useDesktopUiStore.getState().setInspectorOpen(change.open);
    if (change.to) void navigate(change.to, { replace: true });
  };
  return { open, panel, toggle };
}

/** The inspector commands of the application menu, while this view is the main window's room. */
function useInspectorCommands(toggle: (panel: InspectorPanel) => void) {
  const latest = useRef(toggle);
  latest.current = toggle;
  useEffect(() => {
    const onCommand = (event: Event) => {
      const parsed = parsePageCommand((event as CustomEvent<unknown>).detail);
      if (parsed?.kind !== 'room-view') return;
      const panel = INSPECTOR_COMMANDS[parsed.command];
      if (panel) latest.current(panel);
    };
    window.addEventListener(PAGE_COMMAND_EVENT, onCommand);
    return () => window.removeEventListener(PAGE_COMMAND_EVENT, onCommand);
  }, []);
}

/** The party view ends with Escape (not from a text field) or its exit control, replacing the entry. */
function usePartyView(room: Room) {
  const location = useLocation();
  const navigate = useNavigate();
  const party = isPartyView(location.search);
  useCinemaMode(party);
  const exit = () =>
    void navigate(partyViewAddress(location.pathname, location.search, false, location.hash), { replace: true });
  const exitRef = useRef(exit);
  exitRef.current = exit;
  useEffect(() => {
    if (!party) return;
    const onKey = (event: KeyboardEvent) => {
      if (!leavesPartyView(event)) return;
      event.preventDefault();
      exitRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [party, room.id]);
  return { party, exit };
}

/** The room page in the main window's frame: the player, the inspector and the transport bar. */
export function DesktopRoomView({ room }: { room: Room }) {
  const navigate = useNavigate();
  const rights = usePlayerRights();
  const inspector = useInspectorToggle(room);
  useInspectorCommands(inspector.toggle);
  const { party, exit } = usePartyView(room);
  const popOut = usePopOut();
  const preference = useChatPreferenceStore((s) => s.enabled);
  const chatShown = inspector.panel === 'chat' && (inspector.open || party);
  const chat = useChatStream(room.id, chatShown || preference);
  const restricted = rights.restriction !== null;
  const showInspector = inspector.open || party;
  const location = useLocation();
  return (
    <main
      class="flex h-full min-h-0 flex-col"
      data-page="room"
      data-room-id={room.id}
      data-panel={inspector.panel}
      data-party={party ? 'true' : undefined}
    >
      <div class="flex min-h-0 flex-1">
        <Stage
          room={room}
          restriction={rights.restriction}
          party={party}
          onExitParty={exit}
          onAdd={() => void navigate(`${roomPath(room.id)}/add${location.search}`)}
        />
        {showInspector ? (
          <Inspector
            room={room}
            panel={inspector.panel}
            restricted={restricted}
            chat={chat}
            below={party ? <JoinCard room={room} /> : undefined}
            onRowMenu={queueRowMenuHandler(restricted)}
          />
        ) : null}
      </div>
      <TransportBar room={room} inspector={inspector} onPopOut={popOut} />
    </main>
  );
}
