import { useEffect, useState } from 'preact/hooks';
import { RoomDialog } from '../../shared/ui/RoomDialog';
import { useCastStore } from './store';
import type { CastTarget } from './types';

function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState !== 'hidden');
  useEffect(() => {
    const update = () => setVisible(document.visibilityState !== 'hidden');
    document.addEventListener('visibilitychange', update);
    // A window shown between the first render and now sent its event before anyone listened.
    update();
    return () => document.removeEventListener('visibilitychange', update);
  }, []);
  return visible;
}

/** Looks for devices only while the dialog is open and seen, and nothing is being cast. */
function useDiscoveryWhileOpen(): void {
  const visible = usePageVisible();
  const isSupported = useCastStore((s) => s.isSupported);
  const isInitialized = useCastStore((s) => s.isInitialized);
  const isConnected = useCastStore((s) => s.isConnected);
  useEffect(() => {
    if (!isSupported || !visible || isConnected) return;
    const cast = useCastStore.getState();
    if (!isInitialized) {
      void cast.initialize();
      return;
    }
    void cast.forceDiscovery();
    return () => useCastStore.getState().stopDiscovery();
  }, [isSupported, isInitialized, visible, isConnected]);
}

function NoDevices() {
  return (
    <div class="py-4 text-sm text-white/70" data-cast-empty>
      <p class="mb-2 font-medium text-white">No Chromecast devices found</p>
      <p>Make sure your Chromecast is:</p>
      <ul class="my-2 space-y-1">
        <li>• On the same Wi-Fi network</li>
        <li>• Powered on and ready</li>
        <li>• Not being used by another app</li>
      </ul>
      <p>Quib keeps looking while this window is open.</p>
    </div>
  );
}

function DeviceRow({ device, busy, onChoose }: { device: CastTarget; busy: boolean; onChoose(): void }) {
  return (
    <li>
      <button
        type="button"
        class="flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left hover:bg-white/10 disabled:opacity-50"
        disabled={busy}
        data-cast-device={device.id}
        onClick={onChoose}
      >
        <span class="font-medium">{device.name}</span>
        <span class="ml-auto text-xs text-white/60">{device.type}</span>
      </button>
    </li>
  );
}

function DeviceList() {
  const devices = useCastStore((s) => s.availableDevices);
  const session = useCastStore((s) => s.currentSession);
  const [connecting, setConnecting] = useState<string | null>(null);

  const choose = async (deviceId: string) => {
    setConnecting(deviceId);
    const cast = useCastStore.getState();
    const current = cast.currentSession;
    if (current && current.deviceId !== deviceId) await cast.disconnectFromDevice(current.deviceId);
    await cast.connectToDevice(deviceId);
    // A later choice owns the mark now; only this choice's own mark ends here.
    setConnecting((shown) => (shown === deviceId ? null : shown));
  };
  const refresh = () => {
    const cast = useCastStore.getState();
    void cast.forceDiscovery();
    void cast.discoverDevices();
  };

  return (
    <div>
      <div class="mb-2 flex items-center">
        <h3 class="text-sm font-semibold uppercase tracking-wide text-white/70">Available devices</h3>
        <button type="button" class="ml-auto rounded px-2 py-1 text-sm hover:bg-white/10" onClick={refresh}>
          Refresh
        </button>
      </div>
      {devices.length === 0 ? (
        <NoDevices />
      ) : (
        <ul>
          {devices.map((device) => (
            <DeviceRow
              key={device.id}
              device={device}
              busy={connecting === device.id || session?.deviceId === device.id}
              onChoose={() => void choose(device.id)}
            />
          ))}
        </ul>
      )}
    </div>
  );
}

function ConnectedDevice({
  deviceName,
  deviceId,
  onDisconnected,
}: {
  deviceName: string;
  deviceId: string;
  onDisconnected(): void;
}) {
  const disconnect = async () => {
    await useCastStore.getState().disconnectFromDevice(deviceId);
    if (!useCastStore.getState().isConnected) onDisconnected();
  };
  return (
    <div class="py-2" data-cast-connected>
      <p class="text-sm text-white/70">Connected</p>
      <p class="mb-4 text-lg font-medium">{deviceName}</p>
      <button
        type="button"
        class="rounded-lg bg-white/10 px-4 py-2 hover:bg-white/20"
        onClick={() => void disconnect()}
      >
        Disconnect
      </button>
    </div>
  );
}

/** The room's Cast device dialog. */
export function DeviceSelector({ onClose }: { onClose(): void }) {
  useDiscoveryWhileOpen();
  const isSupported = useCastStore((s) => s.isSupported);
  const session = useCastStore((s) => s.currentSession);
  const isConnected = useCastStore((s) => s.isConnected);

  let body;
  if (!isSupported) body = <p class="py-4 text-sm text-white/70">Casting is not available in this version</p>;
  else if (isConnected && session)
    body = <ConnectedDevice deviceName={session.deviceName} deviceId={session.deviceId} onDisconnected={onClose} />;
  else body = <DeviceList />;

  return (
    <RoomDialog
      panel="cast"
      title="Cast to a device"
      label="Cast to a device"
      width="max-w-md"
      onClose={onClose}
      closeOnEscape
    >
      {body}
    </RoomDialog>
  );
}
