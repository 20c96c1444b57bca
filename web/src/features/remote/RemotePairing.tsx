import { QRCodeSVG } from 'qrcode.react';
import type { RemoteRegistration } from '../../shared/api/records';
import { SERVICE_ORIGIN } from '../../shared/analytics/analytics';
import { useRemoteControl } from './RemoteControlProvider';
import { RoomDialog } from '../../shared/ui/RoomDialog';

export const JOIN_PAGE = `${SERVICE_ORIGIN}/remotes/join`;

export const pairingAddress = (pairing: Pick<RemoteRegistration, 'id' | 'pairingToken'>) =>
  `${JOIN_PAGE}?remoteId=${encodeURIComponent(pairing.id)}&pair=${encodeURIComponent(pairing.pairingToken)}`;

/** "Single use. Expires at 14:05." in local time, or a vaguer line when the time cannot be read. */
export function expiryLine(expiresAt: string, locale?: string): string {
  const at = new Date(expiresAt);
  if (!expiresAt || Number.isNaN(at.getTime())) return 'Single use. Expires shortly.';
  return `Single use. Expires at ${at.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' })}.`;
}

export function switchDescription({ enabled, paired }: { enabled: boolean; paired: boolean }): string {
  if (!enabled) return 'Off. No other device can control Quib.';
  return paired ? 'On. A paired remote controls this device.' : 'On. Waiting for a device to pair.';
}

const button = 'rounded-lg border border-white/15 px-3 py-1.5 text-sm hover:bg-white/10 disabled:opacity-50';

/** Turning remote control on and off, and pairing a phone. */
export function RemotePairing() {
  const { remote, pairing, busy, enableRemote, disableRemote } = useRemoteControl();
  return (
    <div class="space-y-4" data-remote={remote.enabled ? (remote.paired ? 'paired' : 'waiting') : 'off'}>
      <p class="text-sm opacity-80">
        Play, pause, skip, change the volume and switch rooms from your phone. The music keeps playing here.
      </p>
      <label class="flex items-start gap-3">
        <input
          type="checkbox"
          role="switch"
          class="mt-1 h-4 w-4 accent-violet-500"
          checked={remote.enabled}
          disabled={busy}
          onChange={(event) => (event.currentTarget.checked ? enableRemote() : disableRemote())}
        />
        <span>
          <span class="block text-sm font-medium">Allow remote control</span>
          <span class="block text-xs opacity-70">{switchDescription(remote)}</span>
        </span>
      </label>
      {pairing ? (
        <div class="flex flex-wrap items-start gap-4 rounded-xl border border-white/10 bg-white/5 p-4">
          <QRCodeSVG
            value={pairingAddress(pairing)}
            size={148}
            bgColor="#ffffff"
            fgColor="#2a1840"
            level="H"
            marginSize={1}
            title="Pair a Quib remote"
            imageSettings={{ src: '/logo.png', width: 28, height: 28, excavate: true }}
          />
          <div class="min-w-0 flex-1 space-y-2 text-sm">
            <p class="font-medium">Scan with your phone’s camera</p>
            <p class="text-xs opacity-70">Or open {JOIN_PAGE} on your phone and enter these:</p>
            <dl class="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
              <dt class="opacity-70">Remote ID</dt>
              <dd class="select-all font-mono">{pairing.id}</dd>
              <dt class="opacity-70">Code</dt>
              <dd class="select-all font-mono text-lg tracking-widest">{pairing.pairingCode}</dd>
            </dl>
            <p class="text-xs opacity-70">{expiryLine(pairing.pairingExpiresAt)}</p>
            <button type="button" class={button} disabled={busy} onClick={enableRemote}>
              New Code
            </button>
          </div>
        </div>
      ) : remote.enabled && remote.paired ? (
        <div class="rounded-xl border border-white/10 bg-white/5 p-4 text-sm">
          <p class="font-medium">Remote connected</p>
          <p class="text-xs opacity-70">Pairing a new device replaces the one connected now.</p>
          <button type="button" class={`${button} mt-2`} disabled={busy} onClick={enableRemote}>
            Pair New Device
          </button>
        </div>
      ) : remote.enabled ? (
        <div class="rounded-xl border border-white/10 bg-white/5 p-4 text-sm">
          <p class="font-medium">No remote paired</p>
          <p class="text-xs opacity-70">Show a fresh code to pair your phone.</p>
          <button type="button" class={`${button} mt-2`} disabled={busy} onClick={enableRemote}>
            Show Pairing Code
          </button>
        </div>
      ) : null}
      <p class="text-xs opacity-60">Turning remote control off disconnects every paired device immediately.</p>
    </div>
  );
}

/** The room's remote dialog ("remote", "chat/remote", "people/remote"). */
export function RemoteDialog({ onClose }: { onClose(): void }) {
  return (
    <RoomDialog panel="remote" title="Remote Control" label="Remote Control" width="max-w-lg" onClose={onClose}>
      <RemotePairing />
    </RoomDialog>
  );
}
