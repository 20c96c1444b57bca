import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  DEFAULT_REMOTE_STATUS,
  type RemoteEvent,
  type RemoteRegistration,
  type RemoteStatus,
} from '../../shared/api/records';
import { showToast } from '../../shared/api/toast';
import { useDesktopUiStore } from '../../shared/ui/desktopUi';
import { isFloatingWindow } from '../../shared/api/rootData';
import { usePlaybackStore } from '../playback/store';
import { useRoomStore } from '../room/stores';
import { useLocation, useNavigate, useParams, useRouter } from '../../shared/router/components';
import { subscribeRemoteEvents } from './events';
import { createReportLoop } from './reporting';
import { appliesControllerRoom, speaksForDevice } from './speaking';
import { roomPath } from '../../shared/storage/reminder';

export interface RemoteControl {
  remote: RemoteStatus;
  pairing: RemoteRegistration | null;
  machineRoomId: string;
  lastControlAt: number;
  busy: boolean;
  remoteHref: string;
  enableRemote(): void;
  disableRemote(): void;
  setMachineRoomId(id: string): void;
}

const RemoteContext = createContext<RemoteControl | null>(null);

export function useRemoteControl(): RemoteControl {
  const control = useContext(RemoteContext);
  if (!control) throw new Error('useRemoteControl outside RemoteControlProvider');
  return control;
}

export const useRemoteStatus = () => useRemoteControl().remote;

/** The remote control where a provider is mounted, else null (views that may stand alone). */
export const useOptionalRemoteControl = () => useContext(RemoteContext);

type Answer = { intent?: string; error?: string; pairing?: RemoteRegistration };

const statusOfPairing = (pairing: RemoteRegistration): RemoteStatus => ({
  enabled: true,
  online: true,
  paired: false,
  id: pairing.id,
  currentRoomId: pairing.currentRoomId,
  currentPlaylistItemId: pairing.currentPlaylistItemId,
  playbackPositionMs: pairing.playbackPositionMs,
  playbackIsPlaying: pairing.playbackIsPlaying,
  playbackObservedAt: pairing.playbackObservedAt,
  partyMode: pairing.partyMode,
});

/** Merges a state event into the remote record. */
export function mergeRemoteState(remote: RemoteStatus, event: RemoteEvent): RemoteStatus {
  return {
    ...remote,
    currentRoomId: event.roomId,
    currentPlaylistItemId: event.currentPlaylistItemId,
    online: event.online,
    paired: event.paired,
    playbackIsPlaying: event.playbackIsPlaying,
    playbackObservedAt: event.playbackObservedAt,
    partyMode: event.partyMode,
    playbackPositionMs: event.playbackPositionMs,
  };
}

interface ReportContext {
  remoteId: string;
  machineRoomId: string;
  partyMode: boolean;
}

/** Sends the remote record's updates while this page speaks for the device. */
function useRemoteReports(
  post: (fields: Record<string, string>) => Promise<Answer | undefined>,
  speaks: boolean,
  context: { current: ReportContext },
) {
  const { remoteId, machineRoomId, partyMode } = context.current;
  const reports = useMemo(
    () =>
      createReportLoop(async () => {
        const { remoteId, machineRoomId: roomId, partyMode: party } = context.current;
        const answer = await post({ intent: 'update', remoteId, roomId, partyMode: String(party) });
        if (answer?.error) showToast(answer.error, 'error');
      }),
    [post],
  );
  useEffect(() => {
    reports.setActive(speaks);
    return () => reports.setActive(false);
  }, [reports, speaks]);
  useEffect(() => {
    if (speaks) reports.mark();
  }, [reports, speaks, remoteId, machineRoomId, partyMode]);
  useEffect(() => {
    if (!speaks) return;
    const mark = () => reports.mark();
    const unsubscribe = usePlaybackStore.subscribe((now, before) => {
      if (
        now.isPlaying !== before.isPlaying ||
        now.currentPlaylistItem?.id !== before.currentPlaylistItem?.id ||
        now.positionMs !== before.positionMs ||
        now.resetVersion !== before.resetVersion
      ) {
        mark();
      }
    });
    window.addEventListener('online', mark);
    return () => {
      unsubscribe();
      window.removeEventListener('online', mark);
    };
  }, [reports, speaks]);
}

/**
 * Remote control of this device: enables and deletes its remote record, keeps the service told what
 * this device plays (one update in flight at a time) and carries out what a paired phone asks.
 */
export function RemoteControlProvider({
  initial,
  children,
}: {
  initial: RemoteStatus | undefined;
  children: ComponentChildren;
}) {
  const router = useRouter();
  const navigate = useNavigate();
  const location = useLocation();
  const params = useParams();
  const [remote, setRemote] = useState<RemoteStatus>(initial ?? DEFAULT_REMOTE_STATUS);
  const [pairing, setPairing] = useState<RemoteRegistration | null>(null);
  const [explicitRoom, setMachineRoomId] = useState('');
  const [lastControlAt, setLastControlAt] = useState(0);
  const [busy, setBusy] = useState(false);
  const openRoom = useRoomStore((s) => s.room);
  const machineRoomId = explicitRoom || openRoom?.id || '';
  const floating = useMemo(() => isFloatingWindow(), []);
  const floatingRoomId = useDesktopUiStore((s) => s.floatingRoom?.id ?? null);
  const devicePage = { floatingWindow: floating, floatingRoomId, machineRoomId };
  const partyMode = machineRoomId !== '' && new URLSearchParams(location.search).get('view') === 'party';

  // Seeding: the root data's record counts until this page has one of its own.
  useEffect(() => {
    if (initial) setRemote((current) => (current.id || current.enabled ? current : initial));
  }, [initial]);

  const post = useCallback(
    async (fields: Record<string, string>): Promise<Answer | undefined> => {
      const fetcher = router.createFetcher();
      try {
        const form = new FormData();
        for (const [key, value] of Object.entries(fields)) form.set(key, value);
        // Nothing shown depends on the remote record's posts: they reload no page data.
        await fetcher.submit(form, { method: 'post', action: '/resources/remotes', revalidate: false });
        return fetcher.getSnapshot().data as Answer | undefined;
      } finally {
        fetcher.dispose();
      }
    },
    [router],
  );

  const enableRemote = useCallback(() => {
    setBusy(true);
    void post({ intent: 'enable', roomId: params.id ?? machineRoomId, partyMode: String(partyMode) })
      .then((answer) => {
        if (answer?.error) return showToast(answer.error, 'error');
        if (answer?.pairing) {
          setPairing(answer.pairing);
          setRemote(statusOfPairing(answer.pairing));
        }
      })
      .finally(() => setBusy(false));
  }, [post, params.id, machineRoomId, partyMode]);

  const disableRemote = useCallback(() => {
    setBusy(true);
    void post({ intent: 'delete', remoteId: remote.id })
      .then((answer) => {
        if (answer?.error) return showToast(answer.error, 'error');
        setPairing(null);
        setRemote({ ...DEFAULT_REMOTE_STATUS });
        showToast('Remote control disabled', 'success');
      })
      .finally(() => setBusy(false));
  }, [post, remote.id]);

  // Reporting: every change of what plays marks the record dirty; one update runs at a time and
  // changes made meanwhile collapse into one more, sent with what is current when it goes out.
  const speaks = remote.enabled && remote.id !== '' && speaksForDevice(devicePage);
  const appliesRoom = appliesControllerRoom(devicePage);
  const context = useRef({ remoteId: remote.id, machineRoomId, partyMode, appliesRoom });
  context.current = { remoteId: remote.id, machineRoomId, partyMode, appliesRoom };
  useRemoteReports(post, speaks, context);

  // What the controller asks for.
  const pairingShown = useRef(pairing);
  pairingShown.current = pairing;
  useEffect(() => {
    if (!remote.enabled || !remote.id) return;
    return subscribeRemoteEvents({
      remoteId: remote.id,
      onRoomUpdate(event) {
        if (event.origin !== 'controller' || !event.roomId || !context.current.appliesRoom) return;
        setLastControlAt(Date.now());
        if (event.roomId !== context.current.machineRoomId) showToast(`Your remote opened ${event.roomId}`, 'info');
        void navigate(roomPath(event.roomId));
      },
      onStateUpdate(event) {
        setRemote((current) => mergeRemoteState(current, event));
        if (event.paired && pairingShown.current) {
          setPairing(null);
          showToast('Remote paired successfully', 'success');
        }
        const playback = usePlaybackStore.getState();
        const forThisRoom =
          event.origin === 'controller' && event.roomId !== '' && event.roomId === context.current.machineRoomId;
        if (!forThisRoom || !playback.roomMode) return;
        setLastControlAt(Date.now());
        const current = playback.currentPlaylistItem?.id ?? '';
        if (!event.currentPlaylistItemId || event.currentPlaylistItemId === current) {
          playback.applyRemotePlayback(event.playbackIsPlaying, event.playbackPositionMs, playback.roomMode);
        }
      },
      onPresentationUpdate(event) {
        const room = context.current.machineRoomId;
        if (event.origin !== 'controller' || room === '' || event.roomId !== room) return;
        const url = new URL(router.getSnapshot().url || window.location.href);
        if (event.partyMode) url.searchParams.set('view', 'party');
        else url.searchParams.delete('view');
        void navigate(url.pathname + url.search + url.hash, { replace: true });
      },
    });
  }, [remote.enabled, remote.id, navigate, router]);

  const remoteHref = useMemo(() => {
    const parts = location.pathname.split('/').filter(Boolean);
    const room = parts[0] ? `/${parts[0]}` : '';
    const panel = parts[1] === 'chat' || parts[1] === 'people' ? `/${parts[1]}` : '';
    return `${room}${panel}/remote${location.search}${location.hash}`;
  }, [location.pathname, location.search, location.hash]);

  const value = useMemo<RemoteControl>(
    () => ({
      remote,
      pairing,
      machineRoomId,
      lastControlAt,
      busy,
      remoteHref,
      enableRemote,
      disableRemote,
      setMachineRoomId,
    }),
    [remote, pairing, machineRoomId, lastControlAt, busy, remoteHref, enableRemote, disableRemote],
  );
  return <RemoteContext.Provider value={value}>{children}</RemoteContext.Provider>;
}
