// The service's REST API (versions 1 to 3), its three event streams and the
// route-data endpoint, answered from in-memory state; plus the control routes
// with which tests seed that state and push events.
import { State, ApiError, iso } from './state.mjs';
import { routes, EMPTY } from './routes.mjs';
import { routeData } from './nuvas.mjs';
import { headerValue, headerValues } from '../lib/http1.mjs';
import { sendAnswer } from '../lib/answer.mjs';

export const SESSION_COOKIE = 'quib_sid';

function compile(pattern) {
  const names = [];
  const re = pattern.replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\{(\w+)\}/g, (_, n) => {
    names.push(n);
    return '([^/]+)';
  });
  return { re: new RegExp(`^${re}$`), names };
}

function cookies(headers) {
  const out = new Map();
  for (const line of headerValues(headers, 'cookie')) {
    for (const part of line.split(';')) {
      const eq = part.indexOf('=');
      if (eq > 0) out.set(part.slice(0, eq).trim(), part.slice(eq + 1).trim());
    }
  }
  return out;
}

function parseBody(req) {
  if (!req.body.length) return undefined;
  const type = headerValue(req.headers, 'content-type') ?? '';
  const text = req.body.toString('utf8');
  if (/application\/x-www-form-urlencoded/.test(type)) {
    const form = Object.fromEntries(new URLSearchParams(text));
    if (form._payload !== undefined) return JSON.parse(form._payload);
    return form;
  }
  try {
    return JSON.parse(text);
  } catch {
    throw new ApiError(400, 'invalid_json', 'The request body is not JSON.');
  }
}

export class ServiceApi {
  constructor(service) {
    this.service = service;
    this.state = new State();
    this.eventSeq = 0;
    this.table = routes(this).map(([method, version, pattern, handler]) => ({
      method,
      prefix: `/api/v${version}`,
      ...compile(pattern),
      handler,
    }));
  }

  reset() {
    this.state.reset();
    this.eventSeq = 0;
  }

  get hub() {
    return this.service.hub;
  }

  // Events ---------------------------------------------------------------------

  push(stream, type, data) {
    const id = String(++this.eventSeq);
    return this.hub.push(stream, [{ event: type, id, data }, { event: 'event_cursor', data: { id } }]);
  }

  roomEvent(room, type, data) {
    return this.push(`room:${room.id}`, type, data);
  }

  chatEvent(room, type, message) {
    return this.push(`chat:${room.id}`, type, message);
  }

  remoteEvent(remote, type, origin) {
    const s = this.state.remoteStatus(remote);
    return this.push(`remote:${remote.id}`, type, {
      type,
      roomId: s.currentRoomId,
      origin,
      online: s.online,
      paired: s.paired,
      currentPlaylistItemId: s.currentPlaylistItemId,
      playbackObservedAt: s.playbackObservedAt,
      playbackPositionMs: s.playbackPositionMs,
      playbackIsPlaying: s.playbackIsPlaying,
      partyMode: s.partyMode,
    });
  }

  // Announces items that became current while nobody asked (their time ran out).
  announce(room, started) {
    for (const item of started) {
      if (item) this.roomEvent(room, 'playlist_item_removed', { id: item.id });
    }
    if (started.length) this.roomEvent(room, 'playback_update', this.state.playbackRecord(room));
  }

  // Keeps one timer per room for the end of the current item, so listeners
  // get the next item's playback without asking.
  schedule(room) {
    clearTimeout(room.endTimer);
    const p = room.playback;
    if (!p.current || !p.isPlaying) return;
    const left = p.updatedAtMs + p.current.duration * 1000 - p.positionMs - Date.now();
    room.endTimer = setTimeout(() => {
      if (this.state.rooms.get(room.id) !== room) return;
      this.announce(room, this.state.settle(room));
      this.schedule(room);
    }, Math.max(0, Math.min(left, 2 ** 31 - 1)) + 5);
    room.endTimer.unref?.();
  }

  resumeEvents(stream, lastEventId) {
    if (!lastEventId) return null;
    const history = this.hub.stream(stream).history;
    const at = history.findIndex((e) => e.id === lastEventId);
    if (at < 0) return null;
    const missed = history.slice(at + 1);
    const last = missed.length ? missed[missed.length - 1].id : lastEventId;
    return [...missed, { event: 'event_cursor', data: { id: last } }];
  }

  cursor() {
    return { event: 'event_cursor', data: { id: String(this.eventSeq) } };
  }

  async openRoomStream(ctx, room) {
    const name = `room:${room.id}`;
    const lastEventId = headerValue(ctx.req.headers, 'last-event-id') ?? ctx.query.get('lastEventId');
    const connected = { event: 'connected', data: { time: Date.now() } };
    const state = this.state;
    const initial = [connected, ...(this.resumeEvents(name, lastEventId) ?? [
      { event: 'playlist_items_snapshot', data: room.queue.map((i) => state.itemRecord(room, i)) },
      { event: 'playback_update', data: state.playbackRecord(room) },
      this.cursor(),
    ])];
    if (ctx.query.get('castReceiver') === 'true') room.castReceivers += 1;
    const listeners = () => {
      room.listeners = this.hub.clients(name);
      this.roomEvent(room, 'users_update', room.listeners);
    };
    await this.hub.open(ctx.conn, ctx.req, name, {
      initial,
      replay: false,
      headers: ctx.setCookie,
      onOpen: listeners,
      onClose: () => {
        if (ctx.query.get('castReceiver') === 'true') room.castReceivers -= 1;
        listeners();
      },
    });
  }

  async openChatStream(ctx, room) {
    const name = `chat:${room.id}`;
    const lastEventId = headerValue(ctx.req.headers, 'last-event-id') ?? ctx.query.get('lastEventId');
    const recent = room.messages.slice(-50).map((m) => ({ event: m.kind === 'settings' ? 'settings_activity' : 'message', data: m }));
    const initial = [{ event: 'connected', data: { time: Date.now() } }, ...(this.resumeEvents(name, lastEventId) ?? [...recent, this.cursor()])];
    await this.hub.open(ctx.conn, ctx.req, name, { initial, replay: false, headers: ctx.setCookie });
  }

  async openRemoteStream(ctx, id) {
    const name = `remote:${id}`;
    const lastEventId = headerValue(ctx.req.headers, 'last-event-id');
    await this.hub.open(ctx.conn, ctx.req, name, { initial: this.resumeEvents(name, lastEventId) ?? [], replay: false, headers: ctx.setCookie });
  }

  // Requests -------------------------------------------------------------------

  session(req) {
    const id = cookies(req.headers).get(SESSION_COOKIE);
    const known = id && this.state.user(id);
    if (known) return { user: known, setCookie: [] };
    const user = this.state.newUser();
    return {
      user,
      setCookie: [['Set-Cookie', `${SESSION_COOKIE}=${user.sessionId}; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=31536000`]],
    };
  }

  async handle({ conn, req, path, entry }) {
    const queryText = req.target.slice(path.length + 1);
    const query = new URLSearchParams(queryText);
    if (path === '/_nuvas') return this.answer(entry, conn, req, () => routeData(this, req, query));
    if (path === '/desktop/latest.json' && (req.method === 'GET' || req.method === 'HEAD')) {
      return this.answer(entry, conn, req, () => this.state.updateManifest ?? EMPTY);
    }

    const method = req.method === 'HEAD' && !this.table.some((r) => r.method === 'HEAD' && r.re.test(path.slice(r.prefix.length))) ? 'GET' : req.method;
    let route;
    let match;
    for (const r of this.table) {
      if (!path.startsWith(r.prefix + '/')) continue;
      const m = r.re.exec(path.slice(r.prefix.length));
      if (m && r.method === method) {
        route = r;
        match = m;
        break;
      }
    }
    const stream = this.streamFor(path);
    if (!route && !stream) return null;

    const { user, setCookie } = this.session(req);
    const ctx = {
      conn, req, query, user, setCookie, state: this.state,
      header: (n) => headerValue(req.headers, n),
    };

    if (stream && req.method === 'GET') {
      entry.answeredBy = 'api';
      entry.status = 200;
      try {
        if (stream.kind === 'room') await this.openRoomStream(ctx, this.state.room(stream.id));
        else if (stream.kind === 'chat') await this.openChatStream(ctx, this.state.room(stream.id));
        else {
          if (!this.state.remotes.has(stream.id)) throw new ApiError(404, 'remote_not_found', 'Remote not found.', { namespace: 'remote' });
          await this.openRemoteStream(ctx, stream.id);
        }
      } catch (err) {
        if (!(err instanceof ApiError)) throw err;
        entry.status = err.status;
        return sendAnswer(conn, req, { status: err.status, json: err.body, headers: setCookie });
      }
      return 'closed';
    }
    if (!route) return null;

    const params = Object.fromEntries(route.names.map((n, i) => [n, decodeURIComponent(match[i + 1])]));
    return this.answer(entry, conn, req, () => {
      ctx.body = parseBody(req);
      return route.handler(ctx, params);
    }, setCookie);
  }

  streamFor(path) {
    let m = /^\/api\/v3\/rooms\/([^/]+)\/events$/.exec(path);
    if (m) return { kind: 'room', id: decodeURIComponent(m[1]) };
    m = /^\/api\/v1\/rooms\/([^/]+)\/messages$/.exec(path);
    if (m) return { kind: 'chat', id: decodeURIComponent(m[1]) };
    m = /^\/api\/v2\/remotes\/([^/]+)\/events$/.exec(path);
    if (m) return { kind: 'remote', id: decodeURIComponent(m[1]) };
    return null;
  }

  // Runs `produce` and sends what it gives: EMPTY (204), an answer description
  // (an object with `status`), or a value sent as JSON.
  async answer(entry, conn, req, produce, setCookie = []) {
    entry.answeredBy = 'api';
    let a;
    try {
      const out = await produce();
      if (out === EMPTY) a = { status: 204 };
      else if (out && typeof out === 'object' && !Array.isArray(out) && typeof out.status === 'number' && ('body' in out || 'json' in out || 'headers' in out)) a = out;
      else a = { status: 200, json: out };
    } catch (err) {
      if (!(err instanceof ApiError)) {
        a = { status: 500, json: { namespace: 'api', error: 'internal', message: String(err.message), propagate: false } };
      } else {
        a = { status: err.status, json: err.body, headers: err.headers };
      }
    }
    a = { ...a, headers: [...setCookie, ...(Array.isArray(a.headers) ? a.headers : [])] };
    entry.status = a.status;
    return sendAnswer(conn, req, a);
  }

  // Control ----------------------------------------------------------------------

  controlRoutes() {
    const state = this.state;
    const findRoom = (id) => {
      const r = state.rooms.get(id);
      if (!r) throw Object.assign(new Error(`no room ${id}`), { status: 404 });
      return r;
    };
    const seedItem = (fields) => state.makeItem({
      sourceType: 'youtube', sourceId: fields.id ?? 'seed', title: 'Song', thumbnailUrl: 'https://127.0.0.1/thumb.jpg', duration: 180, ...fields,
    });
    const seedItems = (r, list) => list.map((fields) => {
      const item = seedItem(fields);
      r.queue.push(item);
      if (fields.votes) r.votes.set(item.id, new Set(Array.from({ length: fields.votes }, (_, i) => `seed-${i}`)));
      return state.itemRecord(r, item);
    });
    return [
      ['GET', /^\/state$/, () => ({
        rooms: [...state.rooms.values()].map((r) => ({
          ...state.roomRecord(r),
          queue: r.queue.map((i) => state.itemRecord(r, i)),
          playback: state.playbackRecord(r),
          messages: r.messages,
          admins: [...r.admins],
        })),
        users: [...state.users.values()].map(({ userId, name }) => ({ userId, name })),
        remotes: [...state.remotes.values()].map((r) => ({ ...state.remoteStatus(r), pairingToken: r.pairingToken, pairingCode: r.pairingCode })),
      })],
      ['POST', /^\/state\/users$/, (b) => {
        const u = state.newUser(b);
        return { ...u, cookie: `${SESSION_COOKIE}=${u.sessionId}` };
      }],
      ['POST', /^\/state\/rooms$/, (b) => {
        if (b.id && state.rooms.has(b.id)) throw Object.assign(new Error(`room ${b.id} exists`), { status: 409 });
        const r = state.createRoom(b);
        for (const id of b.admins ?? []) r.admins.add(id);
        if (b.stateAgeMs !== undefined) r.stateAgeMs = Number(b.stateAgeMs);
        const items = seedItems(r, b.items ?? []);
        if (b.current) {
          r.playback = { current: seedItem(b.current), isPlaying: b.isPlaying ?? true, positionMs: b.positionMs ?? 0, updatedAtMs: Date.now() };
          this.schedule(r);
        }
        return { room: state.roomRecord(r), items, playback: state.playbackRecord(r) };
      }],
      ['POST', /^\/state\/rooms\/([^/]+)\/items$/, (b, [id]) => {
        const r = findRoom(id);
        const items = seedItems(r, Array.isArray(b) ? b : [b]);
        state.sortQueue(r);
        if (!b.silent) for (const it of items) this.roomEvent(r, 'playlist_item_added', it);
        return { items };
      }],
      ['POST', /^\/state\/rooms\/([^/]+)\/events$/, async (b, [id]) => {
        findRoom(id);
        const list = Array.isArray(b) ? b : [b];
        let delivered = 0;
        for (const e of list) delivered = await this.push(`room:${id}`, e.event, e.data);
        return { delivered };
      }],
      // Sets what plays (`current`, `isPlaying`, `positionMs`) and how old the records the
      // service sends look (`stateAgeMs`), then announces it on the room stream.
      ['POST', /^\/state\/rooms\/([^/]+)\/playback$/, async (b, [id]) => {
        const r = findRoom(id);
        if (b.stateAgeMs !== undefined) r.stateAgeMs = Number(b.stateAgeMs);
        const current = b.current === undefined ? r.playback.current : b.current && seedItem(b.current);
        const now = Date.now();
        r.playback = {
          current,
          isPlaying: !!current && (b.isPlaying ?? true),
          positionMs: b.positionMs ?? 0,
          // The position held `stateAgeMs` ago, as the records will say.
          updatedAtMs: now - (r.stateAgeMs ?? 0),
        };
        this.schedule(r);
        const playback = state.playbackRecord(r, now);
        const delivered = await this.roomEvent(r, 'playback_update', playback);
        return { playback, delivered };
      }],
      // Bans or times out a user (`expiresInMs`, default 65 s) and sends the members' update.
      ['POST', /^\/state\/rooms\/([^/]+)\/restrictions$/, async (b, [id]) => {
        const r = findRoom(id);
        const now = Date.now();
        r.restrictions = r.restrictions.filter((x) => x.userId !== b.userId);
        if (b.action !== 'unban') {
          r.restrictions.push({
            action: b.action ?? 'timeout',
            userId: b.userId,
            name: b.name ?? b.userId,
            expiresAt: b.action === 'ban' ? 8640000000000000 : now + (b.expiresInMs ?? 65_000),
            redactedAt: now,
            bannedAt: now,
          });
        }
        return { delivered: await this.roomEvent(r, 'members_update', state.members(r)) };
      }],
      ['POST', /^\/state\/rooms\/([^/]+)\/messages$/, async (b, [id]) => {
        const r = findRoom(id);
        const user = b.userId ? { userId: b.userId, name: b.name ?? b.userId } : null;
        const extra = { ...(b.createdAt ? { createdAt: b.createdAt } : {}), ...(b.id ? { id: b.id } : {}) };
        const m = state.chatMessage(r, user, b.kind ?? 'chat', b.text ?? '', extra);
        const delivered = await this.chatEvent(r, m.kind === 'settings' ? 'settings_activity' : 'message', m);
        return { message: m, delivered };
      }],
      ['POST', /^\/state\/remotes\/([^/]+)\/events$/, async (b, [id]) => {
        const remote = state.remotes.get(id);
        if (!remote) throw Object.assign(new Error(`no remote ${id}`), { status: 404 });
        Object.assign(remote, b.fields ?? {});
        return { delivered: await this.remoteEvent(remote, b.type ?? 'remote_state_update', b.origin ?? 'controller') };
      }],
      ['POST', /^\/state\/route-data$/, (b) => {
        if (typeof b.url !== 'string') throw Object.assign(new Error('url is required'), { status: 400 });
        state.routeData.set(b.url, b);
        return { ok: true };
      }],
      ['POST', /^\/state\/catalogue$/, (b) => {
        state.catalogue.push(...(b.items ?? []));
        return { count: state.catalogue.length };
      }],
      ['POST', /^\/state\/update$/, (b) => {
        this.state.updateManifest = b.manifest ?? null;
        return { manifest: this.state.updateManifest };
      }],
      ['POST', /^\/state\/settings$/, (b) => {
        if (b.generationMs !== undefined) state.generationMs = Number(b.generationMs);
        return { generationMs: state.generationMs };
      }],
    ];
  }
}

export { iso };
