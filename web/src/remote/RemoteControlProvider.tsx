import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useState } from 'preact/hooks';
import { DEFAULT_REMOTE_STATUS, type RemoteStatus } from '../api/records';

const RemoteStatusContext = createContext<RemoteStatus>(DEFAULT_REMOTE_STATUS);

/** Remote control of this device; seeded with the root data's status, live updates come later. */
export function RemoteControlProvider({ initial, children }: { initial: RemoteStatus | undefined; children: ComponentChildren }) {
  const [status, setStatus] = useState(initial ?? DEFAULT_REMOTE_STATUS);
  useEffect(() => setStatus(initial ?? DEFAULT_REMOTE_STATUS), [initial]);
  return <RemoteStatusContext.Provider value={status}>{children}</RemoteStatusContext.Provider>;
}

export const useRemoteStatus = () => useContext(RemoteStatusContext);
