import { useEffect, useState } from 'preact/hooks';
import { showToast } from '../../shared/api/toast';
import { useRouter } from '../../shared/router/components';
import { useRoomLibraryStore } from '../../shared/storage/stores';
import { buttonClass, fieldClass, Row, Section } from './controls';
import type { NativeSettingsView } from './nativeSettings';
import { answered, NativeSwitch } from './NativeSwitch';
import { canSaveName, useDisplayName, useSavedName } from './profile';
import { postResource } from './resource';

export const NAME_SAVED = 'Name saved';

function DisplayName() {
  const router = useRouter();
  const saved = useDisplayName();
  const [text, setText] = useState(saved);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => setText(saved), [saved]);
  const submit = async (event: Event) => {
    event.preventDefault();
    if (saving || !canSaveName(text, saved)) return;
    setSaving(true);
    setError(null);
    const answer = await postResource(router, '/resources/profile', { name: text.trim() });
    setSaving(false);
    const profile = answer.profile as { name?: unknown } | undefined;
    if (answer.error || typeof profile?.name !== 'string') return setError(answer.error ?? 'Could not save your name.');
    useSavedName.getState().setName(profile.name);
    showToast(NAME_SAVED, 'success');
  };
  return (
    <form
      id="setting-display-name"
      class="settings-row space-y-2 px-4 py-3"
      tabIndex={-1}
      onSubmit={(event) => void submit(event)}
    >
      <label class="block text-sm font-medium" for="settings-display-name-field">
        Display name
      </label>
      <div class="flex gap-2">
        <input
          id="settings-display-name-field"
          class={fieldClass}
          required
          maxLength={30}
          autocomplete="nickname"
          value={text}
          aria-describedby={error ? 'settings-display-name-error' : undefined}
          onInput={(event) => setText(event.currentTarget.value)}
        />
        <button type="submit" class={buttonClass} disabled={saving || !canSaveName(text, saved)}>
          {saving ? 'Saving…' : 'Save'}
        </button>
      </div>
      {error ? (
        <p id="settings-display-name-error" role="alert" class="text-xs text-red-400">
          {error}
        </p>
      ) : null}
    </form>
  );
}

function LocalLibrary() {
  const rooms = useRoomLibraryStore((s) => s.rooms);
  const counts = [
    ['Recent rooms', rooms.filter((room) => room.visitedAt > 0).length],
    ['Favourite rooms', rooms.filter((room) => room.favourite).length],
    ['My rooms', rooms.filter((room) => room.admin).length],
  ] as const;
  return (
    <Section title="Local Library">
      {counts.map(([label, count]) => (
        <Row key={label} title={label}>
          <span class="text-sm tabular-nums opacity-80">{count}</span>
        </Row>
      ))}
    </Section>
  );
}

/** How Quib starts and stays available: shown only where the native side holds these settings. */
export function DesktopSection({ native }: { native: NativeSettingsView }) {
  const shown = answered(native);
  if (!shown) return null;
  return (
    <Section title="Desktop" description="Choose how Quib starts and stays available.">
      <NativeSwitch native={shown} name="trayIcon" />
      <NativeSwitch native={shown} name="openAtLogin" />
    </Section>
  );
}

export function GeneralTab({ native, mac }: { native: NativeSettingsView; mac: boolean }) {
  return (
    <>
      <Section title="Account">
        <DisplayName />
      </Section>
      <LocalLibrary />
      {mac ? null : <DesktopSection native={native} />}
    </>
  );
}
