// The endpoints of API versions 1, 2 and 3 over the in-memory state.
import { randomBytes } from 'node:crypto';
import { ApiError, SOURCES, iso, roomName } from './state.mjs';

const newToken = () => randomBytes(12).toString('hex');

export const EMPTY = Symbol('empty');

const text = (v, field, { min = 0, max = Infinity, trim = true, messages = {} } = {}) => {
  if (typeof v !== 'string') throw new ApiError(400, 'validation_failed', messages.missing ?? `${field} is required.`);
  const t = trim ? v.trim() : v;
  if (t.length < min) throw new ApiError(400, 'validation_failed', messages.short ?? `${field} is too short.`);
  if (t.length > max) throw new ApiError(400, 'validation_failed', messages.long ?? `${field} is too long.`);
  return t;
};

const object = (v) => {
  if (v === null || typeof v !== 'object' || Array.isArray(v)) throw new ApiError(400, 'validation_failed', 'Expected an object.');
  return v;
};

function newItem(v) {
  object(v);
  if (!SOURCES.includes(v.sourceType)) throw new ApiError(400, 'validation_failed', 'Unknown source.');
  for (const k of ['sourceId', 'title', 'thumbnailUrl']) text(v[k], k, { trim: false });
  if (typeof v.duration !== 'number' || !Number.isFinite(v.duration)) throw new ApiError(400, 'validation_failed', 'duration is required.');
  return v;
}

function needUser(ctx) {
  if (!ctx.user) throw new ApiError(401, 'session_required', 'Join the room first.', { namespace: 'session' });
  return ctx.user;
}

function needAdmin(ctx, room) {
  if (!ctx.state.isAdmin(room, ctx.user)) {
    throw new ApiError(403, 'song_room_admin_required', 'Only room admins can do that.', { namespace: 'room' });
  }
}

function providerItem(source, id, extra = {}) {
  return {
    id,
    source,
    providerUrl: source === 'youtube' ? `https://www.youtube.com/watch?v=${id}` : `https://soundcloud.com/artist/${id}`,
    title: `Track ${id}`,
    publisher: 'Stand-in Artist',
    thumbnailUrl: `https://127.0.0.1/thumbs/${id}.jpg`,
    duration: '3:00',
    durationSeconds: 180,
    viewCount: 1000,
    likeCount: 10,
    ...extra,
  };
}

function asNewItem(p) {
  return {
    sourceType: p.source,
    sourceId: p.id,
    providerUrl: p.providerUrl,
    title: p.title,
    publisher: p.publisher,
    thumbnailUrl: p.thumbnailUrl,
    duration: p.durationSeconds ?? 180,
  };
}

function parseUrl(v) {
  try {
    return new URL(v);
  } catch {
    throw new ApiError(400, 'validation_failed', 'Invalid URL');
  }
}

function wholeQuery(q, name, { min = 0, max = 2147483647 } = {}) {
  if (!q.has(name)) return undefined;
  const n = Number(q.get(name));
  if (!Number.isSafeInteger(n) || n < min || n > max) throw new ApiError(400, 'validation_failed', `${name} is not valid.`);
  return n;
}

function roomList(state, rooms, q) {
  const from = wholeQuery(q, 'from') ?? 0;
  const to = wholeQuery(q, 'to') ?? from + 49;
  const page = rooms.slice(from, to + 1).map((r) => state.listEntry(r));
  return { rooms: page, from, to: page.length ? from + page.length - 1 : from, total: rooms.length, count: page.length };
}

// Each route: [method, version, pattern, handler(ctx, params)].
export function routes(api) {
  const { state } = api;
  const room = (params) => state.room(params.id);

  const addItem = (ctx, r, fields) => {
    const user = needUser(ctx);
    if (state.restriction(r, user)) throw new ApiError(403, 'user_restricted', 'You cannot add songs right now.');
    if (r.settings.onlyAdminAddPlaylistItems && !state.isAdmin(r, user)) {
      throw new ApiError(403, 'song_room_admin_required', 'Only room admins can add songs here.', { namespace: 'room' });
    }
    if (!r.settings.enabledSources.includes(fields.sourceType)) {
      throw new ApiError(400, 'source_disabled', 'This room does not take songs from that source.');
    }
    const same = (i) => i.sourceType === fields.sourceType && i.sourceId === fields.sourceId;
    const dup = r.queue.find(same);
    if (dup && !r.settings.allowDuplicates) {
      const voters = r.votes.get(dup.id) ?? new Set();
      r.votes.set(dup.id, voters);
      if (voters.has(user.userId)) return { playlistItem: state.itemRecord(r, dup), outcome: 'duplicate_already_voted' };
      voters.add(user.userId);
      state.sortQueue(r);
      api.roomEvent(r, 'playlist_item_updated', { playlistItem: state.itemRecord(r, dup), position: state.position(r, dup.id) });
      return { playlistItem: state.itemRecord(r, dup), outcome: 'duplicate_voted' };
    }
    const tail = r.queue.slice(-r.settings.maxContinuousAdds);
    if (!state.isAdmin(r, user) && tail.length >= r.settings.maxContinuousAdds && tail.every((i) => i.addedBy === user.name)) {
      throw new ApiError(429, 'max_continuous_adds', `You can add at most ${r.settings.maxContinuousAdds} songs in a row.`);
    }
    const item = state.makeItem(fields, user);
    if (!r.playback.current && r.mode === 'server') {
      r.playback = { current: item, isPlaying: true, positionMs: 0, updatedAtMs: Date.now() };
      api.roomEvent(r, 'playback_update', state.playbackRecord(r));
    } else {
      r.queue.push(item);
      state.sortQueue(r);
      api.roomEvent(r, 'playlist_item_added', state.itemRecord(r, item));
    }
    api.chatEvent(r, 'message', state.chatMessage(r, user, 'added', `added ${item.title}`));
    api.schedule(r);
    return { playlistItem: state.itemRecord(r, item), outcome: 'added' };
  };

  const skip = (r, user, reason) => {
    const previous = r.playback.current;
    const next = state.advance(r);
    api.schedule(r);
    if (next) api.roomEvent(r, 'playlist_item_removed', { id: next.id });
    api.roomEvent(r, 'playback_update', state.playbackRecord(r));
    if (previous) api.chatEvent(r, 'message', state.chatMessage(r, user, 'skipped', `${reason} ${previous.title}`));
    return next;
  };

  const generate = (r, prompt) => {
    r.isGenerating = true;
    r.generationError = undefined;
    r.generationCount += 1;
    api.roomEvent(r, 'generation_update', { status: 'generating' });
    const timer = setTimeout(() => {
      if (!state.rooms.has(r.id)) return;
      for (let n = 1; n <= 3; n++) {
        const item = state.makeItem({ ...asNewItem(providerItem('youtube', `gen${r.generationCount}x${n}`)), title: `${prompt || 'Mix'} #${n}`, addedBy: 'Quib' });
        r.queue.push(item);
        api.roomEvent(r, 'playlist_item_added', state.itemRecord(r, item));
      }
      r.isGenerating = false;
      api.roomEvent(r, 'generation_update', { status: 'completed' });
    }, state.generationMs);
    timer.unref?.();
  };

  const remoteUpdate = (remote, body, origin) => {
    object(body);
    if (body.partyMode !== undefined) remote.partyMode = !!body.partyMode;
    if (body.roomId !== undefined) remote.currentRoomId = String(body.roomId);
    if (body.currentPlaylistItemId !== undefined) remote.currentPlaylistItemId = String(body.currentPlaylistItemId);
    if (body.playbackPositionMs !== undefined) remote.playbackPositionMs = Math.round(Number(body.playbackPositionMs));
    if (body.playbackIsPlaying !== undefined) remote.playbackIsPlaying = !!body.playbackIsPlaying;
    remote.playbackObservedAt = iso(Date.now());
    remote.lastSeenAt = remote.playbackObservedAt;
    const type = body.roomId !== undefined ? 'remote_room_update' : body.partyMode !== undefined ? 'remote_presentation_update' : 'remote_state_update';
    api.remoteEvent(remote, type, origin);
  };

  const remoteFor = (ctx, id) => {
    const remote = state.remotes.get(id);
    if (!remote) throw new ApiError(404, 'remote_not_found', 'Remote not found.', { namespace: 'remote' });
    const controllerId = ctx.header('x-quib-remote-id');
    const isOwner = ctx.user?.userId === remote.ownerId;
    const isController = controllerId === remote.id && [...remote.controllers.values()].includes(ctx.user?.userId);
    if (!isOwner && !isController) throw new ApiError(403, 'remote_forbidden', 'This remote is not paired with you.', { namespace: 'remote' });
    return { remote, origin: isOwner ? 'machine' : 'controller' };
  };

  const reactions = (params) => {
    const key = `${params.platform}/${params.version}`;
    if (!state.reactions.has(key)) state.reactions.set(key, { byUser: new Map() });
    return state.reactions.get(key);
  };
  const reactionRecord = (entry, user) => {
    const counts = {};
    for (const e of entry.byUser.values()) counts[e] = (counts[e] ?? 0) + 1;
    return { selected: (user && entry.byUser.get(user.userId)) ?? null, counts };
  };

  return [
    // Version 1 ---------------------------------------------------------------
    ['GET', 1, '/changelogs/{platform}/{version}/reactions', (ctx, p) => reactionRecord(reactions(p), ctx.user)],
    ['PUT', 1, '/changelogs/{platform}/{version}/reactions', (ctx, p) => {
      const emoji = text(object(ctx.body).emoji, 'emoji', { min: 1, max: 16, messages: { missing: 'Enter one emoji.', short: 'Enter one emoji.', long: 'Enter one emoji.' } });
      if ([...new Intl.Segmenter().segment(emoji)].length !== 1 || !/\p{Extended_Pictographic}/u.test(emoji)) {
        throw new ApiError(400, 'validation_failed', 'Enter one emoji.');
      }
      const entry = reactions(p);
      entry.byUser.set(needUser(ctx).userId, emoji);
      return reactionRecord(entry, ctx.user);
    }],
    ['POST', 1, '/generations', (ctx) => {
      const b = object(ctx.body);
      const prompt = text(b.prompt ?? '', 'prompt', { max: 300 });
      const id = state.newGenerationId();
      const g = { id, status: 'generating' };
      state.generations.set(id, g);
      const timer = setTimeout(() => {
        const r = state.createRoom({ name: prompt || `Generated ${id}`, roomType: b.roomType }, ctx.user);
        g.roomId = r.id;
        g.status = 'completed';
      }, state.generationMs);
      timer.unref?.();
      return g;
    }],
    ['GET', 1, '/generations/{id}', (ctx, p) => {
      const g = state.generations.get(p.id);
      if (!g) throw new ApiError(404, 'generation_not_found', 'Generation not found.');
      return g;
    }],
    ['GET', 1, '/mcp/keys', (ctx) => ({ active: state.agentKeys.has(needUser(ctx).userId) })],
    ['POST', 1, '/mcp/keys', (ctx) => {
      const key = { key: 'qk_' + newToken(), expiresAt: iso(Date.now() + 30 * 86400000) };
      state.agentKeys.set(needUser(ctx).userId, key);
      return key;
    }],
    ['DELETE', 1, '/mcp/keys', (ctx) => {
      state.agentKeys.delete(needUser(ctx).userId);
      return { active: false };
    }],
    ['GET', 1, '/sessions', (ctx) => ({ name: needUser(ctx).name })],
    ['PATCH', 1, '/sessions', (ctx) => {
      const name = text(object(ctx.body).name, 'name', { min: 1, max: 30, messages: { missing: 'Enter a name.', short: 'Enter a name.', long: 'Names can be at most 30 characters.' } });
      needUser(ctx).name = name;
      return { name };
    }],
    ['GET', 1, '/rooms/suggestions', () => {
      const name = state.freeId(`room-${Math.floor(Math.random() * 10000)}`);
      return { name, token: newToken(), expiresAt: iso(Date.now() + 600000) };
    }],
    ['POST', 1, '/rooms/reservations', (ctx) => {
      const b = object(ctx.body ?? {});
      const name = b.name === undefined ? state.freeId(`room-${Math.floor(Math.random() * 10000)}`) : roomName(b.name);
      if ([...state.rooms.values()].some((r) => r.name.toLowerCase() === name.toLowerCase())) {
        throw new ApiError(409, 'room_name_taken', 'That room name is taken.', { namespace: 'room' });
      }
      return { name, token: newToken(), expiresAt: iso(Date.now() + 600000) };
    }],
    ['POST', 1, '/rooms/{id}/generations', (ctx, p) => {
      const r = room(p);
      needAdmin(ctx, r);
      const prompt = text(object(ctx.body).prompt ?? '', 'prompt', { max: 300 });
      if (r.isGenerating) throw new ApiError(409, 'generation_running', 'A playlist is already being generated.');
      generate(r, prompt);
      return { status: 'generating' };
    }],
    ['POST', 1, '/rooms/{id}/restrictions', (ctx, p) => {
      const r = room(p);
      needAdmin(ctx, r);
      const b = object(ctx.body);
      if (!['ban', 'timeout', 'unban'].includes(b.action)) throw new ApiError(400, 'validation_failed', 'Unknown action.');
      const target = text(b.userId, 'userId', { min: 1 });
      r.restrictions = r.restrictions.filter((x) => x.userId !== target);
      if (b.action !== 'unban') {
        const now = Date.now();
        const u = [...state.users.values()].find((x) => x.userId === target);
        r.restrictions.push({
          action: b.action,
          userId: target,
          name: u?.name ?? target,
          expiresAt: b.action === 'ban' ? 8640000000000000 : now + 5 * 60 * 1000,
          redactedAt: now,
          bannedAt: now,
        });
      }
      api.roomEvent(r, 'members_update', state.members(r));
      return { action: b.action, userId: target };
    }],
    ['POST', 1, '/rooms/{id}/messages', (ctx, p) => {
      const r = room(p);
      const user = needUser(ctx);
      if (state.restriction(r, user)) throw new ApiError(403, 'user_restricted', 'You cannot send messages right now.');
      const msg = text(object(ctx.body).text, 'text', { min: 1, max: 500, messages: { missing: 'Enter a message.', short: 'Enter a message.', long: 'Messages can be at most 500 characters.' } });
      const m = state.chatMessage(r, user, 'chat', msg, { activity: false });
      api.chatEvent(r, 'message', m);
      return m;
    }],
    ['GET', 1, '/tokens/{provider}', (ctx, p) => {
      if (!SOURCES.includes(p.provider)) throw new ApiError(404, 'provider_not_found', 'Unknown provider.');
      return { accessToken: newToken(), expiresAt: iso(Date.now() + 3600000) };
    }],
    ['GET', 1, '/authorizations/{provider}', (ctx, p) => ({ status: 200, body: `authorize ${p.provider}`, headers: [['Content-Type', 'text/plain; charset=utf-8']] })],
    ['GET', 1, '/providers', () => [...SOURCES]],
    ['POST', 1, '/tokens/casting', (ctx) => {
      const r = state.room(text(object(ctx.body).roomId, 'roomId', { min: 1 }));
      return { token: newToken(), expiresAt: iso(Date.now() + 3600000), roomId: r.id };
    }],
    ['DELETE', 1, '/remotes/{id}', (ctx, p) => {
      remoteFor(ctx, p.id);
      state.remotes.delete(p.id);
      return EMPTY;
    }],
    ['HEAD', 1, '/rooms/{id}', (ctx, p) => {
      room(p);
      return EMPTY;
    }],

    // Version 2 ---------------------------------------------------------------
    ['GET', 2, '/room-resolutions', (ctx) => {
      const name = text(ctx.query.get('name') ?? undefined, 'name', { min: 1, max: 799 }).toLowerCase();
      const r = [...state.rooms.values()].find((x) => x.name.toLowerCase() === name || x.id === name);
      if (!r) throw new ApiError(404, 'room_not_found', 'Room not found.', { namespace: 'room' });
      return state.roomRecord(r, ctx.user);
    }],
    ['POST', 2, '/rooms', (ctx) => {
      const b = object(ctx.body);
      const user = needUser(ctx);
      if (b.roomType !== undefined && !['MUSIC', 'WATCH'].includes(b.roomType)) throw new ApiError(400, 'validation_failed', 'Unknown room type.');
      if (b.mode !== undefined && !['server', 'host'].includes(b.mode)) throw new ApiError(400, 'validation_failed', 'Unknown mode.');
      const name = roomName(b.name);
      if ([...state.rooms.values()].some((r) => r.name.toLowerCase() === name.toLowerCase())) {
        throw new ApiError(409, 'room_name_taken', 'That room name is taken.', { namespace: 'room' });
      }
      const r = state.createRoom({ ...b, name, settings: b.settings }, user);
      return state.roomRecord(r, user);
    }],
    ['GET', 2, '/rooms/{id}', (ctx, p) => state.roomRecord(room(p), ctx.user)],
    ['PATCH', 2, '/rooms/{id}/settings', (ctx, p) => {
      const r = room(p);
      needAdmin(ctx, r);
      const b = object(ctx.body);
      if (b.name !== undefined) r.name = roomName(b.name);
      if (b.mode !== undefined) r.mode = b.mode || 'server';
      if (b.settings !== undefined) Object.assign(r.settings, object(b.settings));
      api.roomEvent(r, 'settings_update', state.roomRecord(r));
      api.chatEvent(r, 'settings_activity', state.chatMessage(r, ctx.user, 'settings', 'changed the room settings'));
      return state.roomRecord(r, ctx.user);
    }],
    ['POST', 2, '/rooms/{id}/sessions', (ctx, p) => {
      const r = room(p);
      const user = needUser(ctx);
      const b = object(ctx.body ?? {});
      if (typeof b.nickname === 'string' && b.nickname.trim()) r.nicknames.set(user.userId, b.nickname.trim());
      else if (!r.nicknames.has(user.userId)) r.nicknames.set(user.userId, user.name);
      if (typeof b.password === 'string' && b.password !== '') {
        if (r.password && r.password !== b.password) {
          throw new ApiError(403, 'invalid_password', 'Incorrect password.', { namespace: 'room' });
        }
        r.password = b.password;
        r.admins.add(user.userId);
      }
      api.roomEvent(r, 'members_update', state.members(r));
      return { userId: user.userId, sessionId: user.sessionId, nickname: r.nicknames.get(user.userId) ?? null, isAdmin: state.isAdmin(r, user) && !!r.password, room: state.roomRecord(r, user) };
    }],
    ['DELETE', 2, '/rooms/{id}/sessions', (ctx, p) => {
      const r = room(p);
      const user = needUser(ctx);
      r.admins.delete(user.userId);
      return { userId: user.userId, sessionId: user.sessionId, nickname: r.nicknames.get(user.userId) ?? null, isAdmin: false, room: state.roomRecord(r, user) };
    }],
    ['GET', 2, '/rooms/{id}/states', (ctx, p) => {
      const r = room(p);
      api.announce(r, state.settle(r));
      return state.playbackRecord(r);
    }],
    ['PUT', 2, '/rooms/{id}/states', (ctx, p) => {
      const r = room(p);
      const user = needUser(ctx);
      const b = object(ctx.body);
      if (!['play', 'pause', 'seek', 'skip', 'vote'].includes(b.action)) throw new ApiError(400, 'validation_failed', 'Unknown action.');
      if (r.mode === 'host' && r.hostId !== user.userId && !state.isAdmin(r, user)) {
        throw new ApiError(403, 'host_required', 'Only the host controls playback in this room.', { namespace: 'room' });
      }
      if (b.positionMs !== undefined && (typeof b.positionMs !== 'number' || !Number.isFinite(b.positionMs))) {
        throw new ApiError(400, 'validation_failed', 'positionMs is not valid.');
      }
      if (b.action === 'skip' || b.action === 'vote') skip(r, user, 'skipped');
      else state.setPlayback(r, { action: b.action, positionMs: b.positionMs === undefined ? undefined : Math.round(b.positionMs) });
      api.schedule(r);
      const out = state.playbackRecord(r);
      api.roomEvent(r, 'playback_update', out);
      return out;
    }],
    ['POST', 2, '/rooms/{id}/skips', (ctx, p) => {
      const r = room(p);
      const user = needUser(ctx);
      const b = object(ctx.body ?? {});
      api.announce(r, state.settle(r));
      const admin = state.isAdmin(r, user);
      if (state.restriction(r, user) || (!admin && !r.settings.skipAllowed) || (r.mode === 'host' && !admin && r.hostId !== user.userId)) {
        throw new ApiError(403, 'skip_forbidden', 'You cannot skip in this room.', { namespace: 'room', propagate: false });
      }
      const current = r.playback.current;
      const base = { action: 'skip', skipped: false, voted: false, alreadyVoted: false, currentVotes: r.skipVotes.size, requiredVotes: state.requiredVotes(r) };
      if (!current || (b.playlistItemId !== undefined && b.playlistItemId !== current.id)) {
        return { ...base, nextPlaylistItem: r.queue[0] ? state.itemRecord(r, r.queue[0]) : null, playback: state.playbackRecord(r) };
      }
      if (admin || !r.settings.democraticSkip) {
        const next = skip(r, user, 'skipped');
        return { ...base, skipped: true, currentVotes: 0, nextPlaylistItem: next ? state.itemRecord(r, next) : null, playback: state.playbackRecord(r) };
      }
      if (r.skipVotes.has(user.userId)) {
        return { ...base, alreadyVoted: true, nextPlaylistItem: r.queue[0] ? state.itemRecord(r, r.queue[0]) : null, playback: state.playbackRecord(r) };
      }
      r.skipVotes.add(user.userId);
      const votes = r.skipVotes.size;
      const required = state.requiredVotes(r);
      api.roomEvent(r, 'skip_vote', { userId: user.userId, playlistItemId: current.id, currentVotes: votes, requiredVotes: required });
      api.chatEvent(r, 'message', state.chatMessage(r, user, 'skipvoted', `voted to skip ${current.title}`));
      if (votes >= required) {
        const next = skip(r, user, 'skipped');
        return { ...base, skipped: true, voted: true, currentVotes: votes, requiredVotes: required, nextPlaylistItem: next ? state.itemRecord(r, next) : null, playback: state.playbackRecord(r) };
      }
      return { ...base, voted: true, currentVotes: votes, requiredVotes: required, nextPlaylistItem: r.queue[0] ? state.itemRecord(r, r.queue[0]) : null, playback: state.playbackRecord(r) };
    }],
    ['POST', 2, '/rooms/{id}/failures', (ctx, p) => {
      const r = room(p);
      const id = text(object(ctx.body).playlistItemId, 'playlistItemId', { min: 1 });
      if (r.playback.current?.id === id) skip(r, ctx.user, 'could not play');
      return state.playbackRecord(r);
    }],
    ['POST', 2, '/rooms/{id}/playlists', (ctx, p) => {
      const r = room(p);
      const list = object(ctx.body).playlistItems;
      if (!Array.isArray(list) || list.length === 0) throw new ApiError(400, 'validation_failed', 'Add at least one song.');
      if (!r.settings.playlistImport && !state.isAdmin(r, ctx.user)) {
        throw new ApiError(403, 'song_room_admin_required', 'Only room admins can import playlists here.', { namespace: 'room' });
      }
      list.forEach(newItem);
      let queued = 0;
      for (const it of list) {
        if (addItem(ctx, r, it).outcome === 'added') queued++;
      }
      return { importId: newToken(), queuedCount: Math.max(1, queued) };
    }],
    ['POST', 2, '/rooms/generation', (ctx) => {
      const b = object(ctx.body);
      const prompt = text(b.prompt ?? '', 'prompt', { max: 300 });
      const r = state.createRoom({ name: state.freeId(prompt ? prompt.slice(0, 90) : 'generated'), roomType: b.roomType }, needUser(ctx));
      generate(r, prompt);
      return state.roomRecord(r, ctx.user);
    }],
    ['GET', 2, '/rooms/{id}/search/{provider}', (ctx, p) => {
      room(p);
      if (!SOURCES.includes(p.provider)) throw new ApiError(404, 'provider_not_found', 'Unknown provider.');
      const q = text(ctx.query.get('q') ?? undefined, 'q', { min: 3, messages: { short: 'Search queries must contain at least 3 characters' } }).toLowerCase();
      const hits = state.catalogue.filter((i) => i.source === p.provider && `${i.title} ${i.publisher ?? ''}`.toLowerCase().includes(q));
      return hits.length ? hits : [1, 2, 3].map((n) => providerItem(p.provider, `${q.replace(/\W+/g, '')}${n}`, { title: `${q} result ${n}` }));
    }],
    ['GET', 2, '/youtube/videos/{id}', (ctx, p) => state.catalogue.find((i) => i.source === 'youtube' && i.id === p.id) ?? providerItem('youtube', p.id)],
    ['GET', 2, '/youtube/playlists/{id}', (ctx, p) => {
      if (p.id.startsWith('private') && !ctx.header('x-playlist-authorization')) {
        throw new ApiError(401, 'playlist_authentication_required', 'Sign in to import this playlist.', { namespace: 'playlist' });
      }
      const watch = ctx.query.get('roomType') === 'WATCH';
      return { id: p.id, source: 'youtube', title: `Playlist ${p.id}`, items: [1, 2, 3].map((n) => providerItem('youtube', `${p.id}v${n}`)), truncated: false, skippedEmbeddingCount: 0, skippedMadeForKidsCount: 0, skippedRoomTypeCount: watch ? 0 : 0 };
    }],
    ['GET', 2, '/soundcloud/items', (ctx) => {
      const url = parseUrl(ctx.query.get('url'));
      return providerItem('soundcloud', url.pathname.split('/').filter(Boolean).join('-') || 'track', { providerUrl: url.href });
    }],
    ['GET', 2, '/soundcloud/items/{id}', (ctx, p) => providerItem('soundcloud', p.id)],
    ['GET', 2, '/soundcloud/playlists', (ctx) => {
      const url = parseUrl(ctx.query.get('url'));
      if (!url.pathname.includes('/sets/')) {
        throw new ApiError(400, 'soundcloud_playlist_invalid', 'That link is not a SoundCloud playlist.', { namespace: 'playlist' });
      }
      const id = url.pathname.split('/').pop();
      return { id, source: 'soundcloud', title: `Set ${id}`, items: [1, 2].map((n) => providerItem('soundcloud', `${id}-${n}`)), truncated: false };
    }],
    ['GET', 2, '/stats', (ctx) => {
      const type = ctx.query.get('roomType');
      const rooms = [...state.rooms.values()].filter((r) => !type || r.roomType === type);
      return {
        totalListeners: rooms.reduce((n, r) => n + r.listeners, 0),
        totalPlaylistItems: rooms.reduce((n, r) => n + r.queue.length + (r.playback.current ? 1 : 0), 0),
        totalRooms: rooms.length,
      };
    }],
    ['GET', 2, '/remotes', (ctx) => {
      const remote = [...state.remotes.values()].find((r) => r.ownerId === ctx.user?.userId);
      return remote ? state.remoteStatus(remote) : { enabled: false, online: false };
    }],
    ['POST', 2, '/remotes', (ctx) => {
      const user = needUser(ctx);
      const remote = [...state.remotes.values()].find((r) => r.ownerId === user.userId) ?? state.newRemote(user);
      remoteUpdate(remote, ctx.body ?? {}, 'machine');
      const s = state.remoteStatus(remote);
      return {
        id: remote.id,
        currentRoomId: s.currentRoomId,
        currentPlaylistItemId: s.currentPlaylistItemId,
        playbackPositionMs: s.playbackPositionMs,
        playbackIsPlaying: s.playbackIsPlaying,
        playbackObservedAt: s.playbackObservedAt,
        partyMode: s.partyMode,
        pairingExpiresAt: remote.pairingExpiresAt,
        lastSeenAt: remote.lastSeenAt,
        pairingToken: remote.pairingToken,
        pairingCode: remote.pairingCode,
      };
    }],
    ['GET', 2, '/remotes/{id}', (ctx, p) => state.remoteStatus(remoteFor(ctx, p.id).remote)],
    ['PATCH', 2, '/remotes/{id}', (ctx, p) => {
      const { remote, origin } = remoteFor(ctx, p.id);
      remoteUpdate(remote, ctx.body, origin);
      return EMPTY;
    }],
    ['POST', 2, '/remotes/{id}/sessions', (ctx, p) => {
      const remote = state.remotes.get(p.id);
      const b = object(ctx.body ?? {});
      if (!remote || (b.pairingToken !== remote.pairingToken && b.pairingCode !== remote.pairingCode)) {
        throw new ApiError(403, 'pairing_failed', 'That pairing code is not valid.', { namespace: 'remote' });
      }
      const controllerToken = newToken();
      remote.controllers.set(controllerToken, needUser(ctx).userId);
      api.remoteEvent(remote, 'remote_presentation_update', 'controller');
      return { ...state.remoteStatus(remote), controllerToken };
    }],

    // Version 3 ---------------------------------------------------------------
    ['GET', 3, '/rooms', (ctx) => {
      let rooms = [...state.rooms.values()];
      if (ctx.query.has('ids')) {
        const ids = text(ctx.query.get('ids'), 'ids', { min: 1, max: 15999 }).split(',');
        rooms = ids.map((id) => state.rooms.get(id)).filter(Boolean);
      }
      return roomList(state, rooms, ctx.query);
    }],
    ['GET', 3, '/rooms/public', (ctx) => {
      const q = (ctx.query.get('q') ?? '').trim().toLowerCase();
      if (q.length > 100) throw new ApiError(400, 'validation_failed', 'q is too long.');
      const type = ctx.query.get('roomType');
      const live = ctx.query.get('live') === 'true';
      const rooms = [...state.rooms.values()].filter((r) => r.settings.public
        && (!q || r.name.toLowerCase().includes(q) || r.id.includes(q))
        && (!type || r.roomType === type.toUpperCase())
        && (!live || (state.settle(r), r.playback.isPlaying)));
      return roomList(state, rooms, ctx.query);
    }],
    ['GET', 3, '/rooms/{id}/items', (ctx, p) => {
      const r = room(p);
      api.announce(r, state.settle(r));
      const q = ctx.query;
      const excludeCurrent = q.get('excludeCurrent') === 'true';
      const list = excludeCurrent || !r.playback.current ? r.queue : [r.playback.current, ...r.queue];
      if (q.has('sourceType') && !SOURCES.includes(q.get('sourceType'))) throw new ApiError(400, 'validation_failed', 'Unknown source.');
      const filtered = q.has('sourceType') ? list.filter((i) => i.sourceType === q.get('sourceType')) : list;
      const reqFrom = wholeQuery(q, 'from', { min: 1 }) ?? 1;
      const reqTo = wholeQuery(q, 'to', { min: 1 }) ?? Math.max(reqFrom, filtered.length);
      const data = filtered.slice(reqFrom - 1, reqTo).map((i) => state.itemRecord(r, i));
      return { data, from: reqFrom, to: reqFrom + Math.max(0, data.length - 1), reqFrom, reqTo, count: data.length, total: filtered.length };
    }],
    ['POST', 3, '/rooms/{id}/items', (ctx, p) => addItem(ctx, room(p), newItem(ctx.body))],
    ['POST', 3, '/rooms/{id}/items/{itemId}', (ctx, p) => {
      const r = room(p);
      const user = needUser(ctx);
      if (state.restriction(r, user)) throw new ApiError(403, 'user_restricted', 'You cannot vote right now.');
      const item = r.queue.find((i) => i.id === p.itemId);
      if (!item) throw new ApiError(404, 'item_not_found', 'That song is no longer in the queue.');
      const voters = r.votes.get(item.id) ?? new Set();
      r.votes.set(item.id, voters);
      if (voters.has(user.userId)) throw new ApiError(409, 'already_voted', 'You already voted for this song.');
      voters.add(user.userId);
      state.sortQueue(r);
      api.roomEvent(r, 'playlist_item_updated', { playlistItem: state.itemRecord(r, item), position: state.position(r, item.id) });
      api.chatEvent(r, 'message', state.chatMessage(r, user, 'voted', `voted for ${item.title}`));
      return EMPTY;
    }],
    ['DELETE', 3, '/rooms/{id}/items/{itemId}', (ctx, p) => {
      const r = room(p);
      needAdmin(ctx, r);
      const at = state.position(r, p.itemId);
      if (at < 0) throw new ApiError(404, 'item_not_found', 'That song is no longer in the queue.');
      const [item] = r.queue.splice(at, 1);
      api.roomEvent(r, 'playlist_item_removed', { id: item.id });
      api.chatEvent(r, 'message', state.chatMessage(r, ctx.user, 'deleted', `removed ${item.title}`));
      return EMPTY;
    }],
  ];
}
