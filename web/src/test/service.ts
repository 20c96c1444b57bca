import { vi } from 'vitest';
import { NEW_ROOM_SETTINGS } from '../shared/api/records';

export type Answer = Response | ((url: URL, init: RequestInit) => Response | Promise<Response>);

/**
 * Stands in for the relay: answers by path (or path and query), records each request, and answers
 * 404 to anything it was not told about. Honours the request's signal like fetch.
 */
export function serveFetch(answers: Record<string, Answer>) {
  const requests: { url: URL; init: RequestInit }[] = [];
  const fetchMock = vi.fn((input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input instanceof Request ? input.url : input), location.href);
    requests.push({ url, init });
    const answer = answers[url.pathname + url.search] ?? answers[url.pathname];
    return new Promise<Response>((resolve, reject) => {
      if (init.signal?.aborted) return reject(init.signal.reason);
      init.signal?.addEventListener('abort', () => reject(init.signal!.reason), { once: true });
      if (!answer) return resolve(new Response(JSON.stringify({ error: 'Not Found' }), { status: 404 }));
      if (typeof answer === 'function') return void Promise.resolve(answer(url, init)).then(resolve, reject);
      resolve(answer.clone());
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return { requests, paths: () => requests.map((r) => r.url.pathname + r.url.search) };
}

export const jsonAnswer = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

export function roomRecord(id: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    name: `Room ${id}`,
    mode: 'server',
    roomType: 'MUSIC',
    createdAt: '2025-01-01T00:00:00Z',
    hasPassword: false,
    settings: NEW_ROOM_SETTINGS,
    roomGenerationMaxDailyCount: 3,
    roomGenerationMaxExistingPlaylistItems: 50,
    ...extra,
  };
}

export const itemRecord = (id: string) => ({
  id,
  sourceType: 'youtube',
  sourceId: `yt-${id}`,
  title: `Song ${id}`,
  thumbnailUrl: 'https://img.example/t.jpg',
  duration: 200,
  addedAt: '2025-01-01T00:00:00Z',
});

export const itemsPage = (count: number, total = count) => ({
  data: Array.from({ length: count }, (_, i) => itemRecord(`i${i + 1}`)),
  from: 1,
  to: count,
  reqFrom: 1,
  reqTo: 12,
  count,
  total,
});

export const playbackRecord = {
  currentPlaylistItem: null,
  isPlaying: false,
  positionMs: 0,
  updatedAt: '2025-01-01T00:00:00Z',
  serverTimeMs: 0,
};

/** A room as the service answers it, under every address the room route asks. */
export function roomAnswers(id: string, room: Record<string, unknown> = roomRecord(id)): Record<string, Answer> {
  return {
    [`/api/v2/rooms/${id}`]: jsonAnswer(room),
    [`/api/v3/rooms/${id}/items`]: jsonAnswer(itemsPage(2)),
    [`/api/v2/rooms/${id}/states`]: jsonAnswer(playbackRecord),
    '/api/v1/providers': jsonAnswer(['youtube', 'soundcloud']),
  };
}
