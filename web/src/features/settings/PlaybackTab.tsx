import { useAutoRejoinStore, usePersistentPlayerStore } from '../../shared/storage/stores';
import { buttonClass, Row, Section, SwitchRow } from './controls';
import type { NativeSettingsView } from './nativeSettings';
import { answered, NativeSwitch } from './NativeSwitch';

function MediaKeys({ native }: { native: NativeSettingsView }) {
  const shown = answered(native);
  if (!shown) return null;
  const { defaultPlayer, mediaKeysTrusted } = shown.settings;
  return (
    <Section
      title="Media Keys"
      footer="As the default player, Quib answers media keys even when another app played last."
    >
      <NativeSwitch native={shown} name="defaultPlayer" />
      {defaultPlayer && !mediaKeysTrusted ? (
        <Row title="Allow Quib to use the media keys">
          <button type="button" class={buttonClass} onClick={native.openAccessibility}>
            Open Privacy Settings…
          </button>
        </Row>
      ) : null}
      {defaultPlayer && mediaKeysTrusted ? (
        <Row title="Media keys" description="Play, pause and next go to Quib.">
          <span class="text-sm opacity-80">On</span>
        </Row>
      ) : null}
    </Section>
  );
}

const ROOM_SWITCHES = [
  {
    id: 'setting-floating-player',
    title: 'Floating player',
    description:
      'Pop out a floating window above every app when you leave a room. Off keeps playback in an in-app mini player.',
    store: usePersistentPlayerStore,
  },
  {
    id: 'setting-auto-rejoin',
    title: 'Rejoin when you come back',
    description: 'Quib opens the room you were in when it starts.',
    store: useAutoRejoinStore,
  },
] as const;

function RoomSwitch({ row }: { row: (typeof ROOM_SWITCHES)[number] }) {
  const enabled = row.store((s) => s.enabled);
  return (
    <SwitchRow
      id={row.id}
      title={row.title}
      description={row.description}
      checked={enabled}
      onChange={(on) => row.store.getState().setEnabled(on)}
    />
  );
}

export function PlaybackTab({ native }: { native: NativeSettingsView }) {
  return (
    <>
      <Section title="Rooms">
        {ROOM_SWITCHES.map((row) => (
          <RoomSwitch key={row.id} row={row} />
        ))}
      </Section>
      <MediaKeys native={native} />
    </>
  );
}
