import type { Router } from '../../shared/router/router';
import { roomPath } from '../../shared/storage/reminder';
import type { RoomActionAnswer } from './actions';
import type { RoomActionSender } from './session';

/** Room actions go to the room route's action as JSON form posts, one fetcher each. */
export function roomActionSender(router: Router, roomId: string): RoomActionSender {
  return async (payload) => {
    const intent = typeof payload.intent === 'string' ? payload.intent : '';
    const fetcher = router.createFetcher();
    try {
      await fetcher.submit(payload, { method: 'post', encType: 'application/json', action: roomPath(roomId) });
      const snapshot = fetcher.getSnapshot();
      const answer = snapshot.data as RoomActionAnswer | undefined;
      if (snapshot.error !== undefined || !answer || typeof answer !== 'object')
        return { intent, error: 'The request failed' };
      return answer;
    } catch {
      return { intent, error: 'The request failed' };
    } finally {
      fetcher.dispose();
    }
  };
}
