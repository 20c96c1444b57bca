import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { isTextField } from '../../shared/ui/keys';
import { useRootData } from '../../shared/api/rootData';
import { partyLabel, isWatchRoom } from '../room/roomWords';
import { buttonClass, quietButtonClass, Switch } from '../room/directory/ui';
import { DEFAULT_EMBED_OPTIONS, embedAddress, embedCode, type EmbedOptions, type EmbedTheme } from './embed';
import { copyWithToast, roomShareLink } from './shareLink';
import { openShareMenu } from './shareMenu';
import { RoomQrCode } from './RoomQrCode';

export interface ShareRoom {
  id: string;
  name: string;
  roomType: string;
}

const EMBED_THEMES: { theme: EmbedTheme; label: string }[] = [
  { theme: 'auto', label: 'Auto' },
  { theme: 'light', label: 'Light' },
  { theme: 'dark', label: 'Dark' },
];

function Section({
  title,
  footer,
  children,
  id,
}: {
  title: string;
  footer?: string;
  id?: string;
  children: ComponentChildren;
}) {
  return (
    <section class="space-y-3 border-t border-white/10 pt-4" aria-label={title} id={id}>
      <h3 class="text-sm font-semibold uppercase tracking-wide opacity-70">{title}</h3>
      {children}
      {footer ? <p class="text-xs opacity-60">{footer}</p> : null}
    </section>
  );
}

function LinkSection({ room, link }: { room: ShareRoom; link: string }) {
  const url = new URL(link);
  return (
    <Section title="Link">
      <div class="flex gap-2">
        <input
          type="text"
          readOnly
          aria-label="Share link"
          class="min-w-0 flex-1 rounded-lg border border-white/15 bg-black/20 px-3 py-2 text-sm"
          value={url.origin + url.pathname}
          onFocus={(event) => event.currentTarget.select()}
        />
        <button type="button" class={buttonClass} onClick={() => void copyWithToast(link)}>
          Copy
        </button>
        <button
          type="button"
          class={quietButtonClass}
          onClick={(event) => void openShareMenu(link, event.currentTarget)}
        >
          Share…
        </button>
      </div>
      <div class="flex items-center gap-4">
        <RoomQrCode link={link} title={`Join ${room.name}`} />
        <div class="space-y-1 text-sm">
          <p class="font-medium">Scan to join on a phone</p>
          <p class="text-xs opacity-70">{`Point a camera at the code. It opens ${room.name} right where you are.`}</p>
        </div>
      </div>
    </Section>
  );
}

function EmbedSection({ room, link, focused }: { room: ShareRoom; link: string; focused: boolean }) {
  const embedBasePath = useRootData()?.embedBasePath ?? '/embed';
  const [options, setOptions] = useState<EmbedOptions>({ ...DEFAULT_EMBED_OPTIONS });
  const code = useMemo(
    () => embedCode(embedAddress(link, embedBasePath, room.id, options), room.id, options),
    [link, embedBasePath, room.id, options],
  );
  const section = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (focused) section.current?.scrollIntoView({ block: 'nearest' });
  }, [focused]);
  const set = (patch: Partial<EmbedOptions>) => setOptions((previous) => ({ ...previous, ...patch }));
  return (
    <div ref={section}>
      <Section title="Embed" footer="Paste the code into any page to show this room there." id="share-embed">
        <div class="grid grid-cols-2 gap-x-4">
          <Switch name="player" label="Show player" checked={options.player} onChange={(player) => set({ player })} />
          <Switch
            name="autoplay"
            label="Autoplay"
            description="Browsers may start it muted."
            checked={options.player && options.autoplay}
            disabled={!options.player}
            onChange={(autoplay) => set({ autoplay })}
          />
          <Switch
            name="playlist"
            label="Show queue"
            checked={options.playlist}
            onChange={(playlist) => set({ playlist })}
          />
          <Switch name="skip" label="Allow skipping" checked={options.skip} onChange={(skip) => set({ skip })} />
          <Switch name="vote" label="Allow voting" checked={options.vote} onChange={(vote) => set({ vote })} />
        </div>
        <fieldset class="flex items-center gap-3 text-sm">
          <legend class="float-left mr-3 font-medium">Appearance</legend>
          {EMBED_THEMES.map(({ theme, label }) => (
            <label key={theme} class="flex items-center gap-1.5">
              <input
                type="radio"
                name="embed-theme"
                class="accent-violet-500"
                checked={options.theme === theme}
                onChange={() => set({ theme })}
              />
              {label}
            </label>
          ))}
        </fieldset>
        <textarea
          readOnly
          aria-label="Embed code"
          rows={3}
          class="w-full rounded-lg border border-white/15 bg-black/20 p-2 font-mono text-xs"
          value={code}
        />
        <button type="button" class={quietButtonClass} onClick={() => void copyWithToast(code, 'Embed code copied')}>
          Copy Code
        </button>
      </Section>
    </div>
  );
}

interface SharePanelProps {
  room: ShareRoom;
  /** The part the panel opens at ("embed" for the room's "share/embed"). */
  part?: 'link' | 'embed';
  onClose(): void;
  onPresent(): void;
}

/** The room's share dialog: its link and QR code, the party view, and the code that embeds it. */
export default function SharePanel({ room, part = 'link', onClose, onPresent }: SharePanelProps) {
  const link = roomShareLink(room.id);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // Escape in a text field belongs to the field.
      if (event.key !== 'Escape' || event.defaultPrevented || isTextField(event.target)) return;
      event.preventDefault();
      closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  const watch = isWatchRoom(room.roomType);
  return (
    <div
      class="fixed inset-0 z-40 flex items-center justify-center bg-black/50"
      onClick={(event) => event.target === event.currentTarget && onClose()}
      data-room-panel="share"
      data-share-backdrop
    >
      <section
        role="dialog"
        aria-modal="true"
        aria-label={`Share ${room.name}`}
        class="max-h-[90vh] w-full max-w-xl space-y-4 overflow-y-auto rounded-2xl bg-[#1e1330] p-5 text-white shadow-2xl"
      >
        <header class="flex items-start gap-3">
          <div class="min-w-0 flex-1">
            <h2 class="truncate text-lg font-semibold">{`Share ${room.name}`}</h2>
            <p class="text-sm opacity-70">Anyone with the link can join in a browser or the Quib apps.</p>
          </div>
          <button
            type="button"
            class="rounded px-2 py-1 hover:bg-white/10"
            aria-label="Close Share"
            title="Close Share (Esc)"
            onClick={onClose}
          >
            ✕
          </button>
        </header>
        <LinkSection room={room} link={link} />
        <Section
          title="Present"
          footer={`Shows the ${watch ? 'video' : 'player'} full screen with a QR code, for TVs and projectors.`}
        >
          <div class="flex items-center gap-3">
            <span class="flex-1 text-sm font-medium">{partyLabel(room.roomType)}</span>
            <button type="button" class={quietButtonClass} onClick={onPresent}>
              Start
            </button>
          </div>
        </Section>
        <EmbedSection room={room} link={link} focused={part === 'embed'} />
      </section>
    </div>
  );
}
