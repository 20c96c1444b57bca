import { useEffect, useMemo, useState } from 'preact/hooks';
import type { Room, RoomSession, Source } from '../../shared/api/records';
import { roomActionSender } from '../room/sender';
import { mergeRoom, useRoomStore } from '../room/stores';
import { useRouter } from '../../shared/router/components';
import type { PreferencesData } from './preferencesData';
import { RoomTab } from './RoomTab';
import { loadResource } from './resource';

type Loaded = PreferencesData | { error: string };

const roomSettingsAddress = (roomId: string) => `/preferences?tab=room&room=${encodeURIComponent(roomId)}`;

/** The room's settings route data: the page's own when it has them, else loaded; null while loading. */
function useRoomSettingsData(roomId: string, given: PreferencesData | null, wanted: boolean): Loaded | null {
  const router = useRouter();
  const own = given?.room?.id === roomId ? given : null;
  const [loaded, setLoaded] = useState<{ id: string; data: Loaded } | null>(null);
  useEffect(() => {
    if (!wanted || own) return;
    let live = true;
    void loadResource(router, roomSettingsAddress(roomId)).then((answer) => {
      const data = answer as unknown as PreferencesData;
      if (live)
        setLoaded({
          id: roomId,
          data: answer.error || !data.room ? { error: answer.error ?? 'The room could not be loaded.' } : data,
        });
    });
    return () => {
      live = false;
    };
  }, [router, roomId, wanted, own]);
  return own ?? (loaded?.id === roomId ? loaded.data : null);
}

/** The room as shown: merged over what was shown before, as the room's stores merge it. */
const merged = (current: Room | null, room: Room): Room =>
  mergeRoom({ room: current, members: null, hasLiveUsersCount: false }, room).room!;

interface LoadedRoomTabProps {
  roomId: string;
  /** The best name known before the data arrive. */
  name: string;
  /** The settings route's own data, when the page loaded them already. */
  data?: PreferencesData | null;
  /** The sources of the open room's page, which then needs no load. */
  providers?: readonly Source[];
}

/**
 * The room tab for the open, floating or active room: a room the room's stores hold is read from
 * them and its answers go to them; any other is shown from its settings route data.
 */
export function LoadedRoomTab({ roomId, name, data = null, providers }: LoadedRoomTabProps) {
  const router = useRouter();
  const liveRoom = useRoomStore((s) => (s.room?.id === roomId ? s.room : null));
  const loaded = useRoomSettingsData(roomId, data, providers === undefined);
  const send = useMemo(() => roomActionSender(router, roomId), [router, roomId]);
  const [own, setOwn] = useState<Room | null>(null);
  const base = loaded && 'room' in loaded ? loaded.room : null;
  useEffect(() => setOwn(base ? merged(null, base) : null), [base]);

  const onAnswer = (room: Room, session?: RoomSession) => {
    const store = useRoomStore.getState();
    if (store.room?.id === room.id) {
      store.setRoom(room);
      if (session) store.setSession(session.userId, session.isAdmin);
    }
    setOwn((current) =>
      merged(current, session ? { ...room, userId: session.userId, isAdmin: session.isAdmin } : room),
    );
  };

  const shown = liveRoom ?? own;
  const sources = providers ?? (loaded && 'providers' in loaded ? loaded.providers : null);
  if (loaded && 'error' in loaded) {
    return (
      <p role="alert" class="text-sm">
        {loaded.error}
      </p>
    );
  }
  if (!shown || !sources) return <p class="text-sm opacity-70" role="status">{`Loading ${name}…`}</p>;
  return (
    <RoomTab
      key={roomId}
      room={shown}
      isAdmin={shown.isAdmin ?? false}
      providers={sources}
      send={send}
      onAnswer={onAnswer}
    />
  );
}
