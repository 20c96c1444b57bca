import type { RemoteEvent } from '../../shared/api/records';
import { api as pageApi, createControllerClient, type V1Client } from '../../shared/api/service';

export interface RemoteEventHandlers {
  remoteId: string;
  /** A phone page controlling this remote: its calls carry the remote's id. */
  controller?: boolean;
  client?: V1Client;
  onRoomUpdate(event: RemoteEvent): void;
  onStateUpdate(event: RemoteEvent): void;
  onPresentationUpdate(event: RemoteEvent): void;
}

/** Opens the remote's event stream; gives the function that closes it. */
export function subscribeRemoteEvents({
  remoteId,
  controller,
  client,
  onRoomUpdate,
  onStateUpdate,
  onPresentationUpdate,
}: RemoteEventHandlers): () => void {
  if (!remoteId) return () => undefined;
  const api = client ?? (controller ? createControllerClient(remoteId) : pageApi);
  const [error, stop] = api.v2.sse('/remotes/{id}/events', { id: remoteId }, (event) => {
    const [failure, value] = event;
    // Failed events are dropped; the engine reconnects the stream by itself.
    if (failure || !value) return;
    const data = value.data as RemoteEvent;
    if (value.type === 'remote_presentation_update') onPresentationUpdate(data);
    else if (value.type === 'remote_state_update') onStateUpdate(data);
    else onRoomUpdate(data);
  });
  return error ? () => undefined : stop;
}
