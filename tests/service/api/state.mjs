// In-memory records of the service: users (by session cookie), rooms with
// their queues, playback, votes and chat, remotes, generations.
import { randomBytes, randomUUID } from 'node:crypto';

export const SOURCES = ['youtube', 'soundcloud'];

export const DEFAULT_SETTINGS = Object.freeze({
  skipAllowed: true,
  democraticSkip: true,
  skipVoteThreshold: 0.5,
  maxContinuousAdds: 3,
  removeOnPlay: false,
  allowDuplicates: false,
  enabledSources: ['youtube', 'soundcloud'],
  onlyAdminAddPlaylistItems: false,
  public: false,
  playlistImport: true,
});

export class ApiError extends Error {
  constructor(status, error, message, { namespace = 'api', propagate = true, headers } = {}) {
    super(message);
    this.status = status;
    this.body = { namespace, error, message, propagate };
    this.headers = headers;
  }
}

export const iso = (ms) => new Date(ms).toISOString();
const token = (n = 16) => randomBytes(n).toString('hex');

function slug(name) {
  return name.toLowerCase().normalize('NFKD').replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 60);
}

export function roomName(value) {
  if (typeof value !== 'string') throw new ApiError(400, 'validation_failed', 'Enter a room name.');
  const name = value.trim();
  if (!name) throw new ApiError(400, 'validation_failed', 'Enter a room name.');
  if (name.length > 100) throw new ApiError(400, 'validation_failed', 'Room names can be at most 100 characters.');
  return name;
}

export class State {
  constructor() {
    this.reset();
  }

  reset() {
    for (const r of this.rooms?.values() ?? []) clearTimeout(r.endTimer);
    this.users = new Map(); // sessionId -> user
    this.rooms = new Map();
    this.remotes = new Map();
    this.generations = new Map();
    this.reactions = new Map(); // "platform/version" -> {counts, byUser}
    this.agentKeys = new Map(); // userId -> AgentKey
    this.catalogue = [];
    this.routeData = new Map();
    // The desktop update manifest; none means "no update" (204).
    this.updateManifest = null;
    this.generationNextId = 100;
    this.generationMs = 100;
    this.seq = 0;
  }

  user(sessionId) {
    return this.users.get(sessionId) ?? null;
  }

  newUser(fields = {}) {
    const u = {
      userId: fields.userId ?? 'u-' + token(6),
      sessionId: fields.sessionId ?? token(16),
      name: fields.name ?? `Guest ${Math.floor(1000 + Math.random() * 9000)}`,
    };
    this.users.set(u.sessionId, u);
    return u;
  }

  // Rooms ------------------------------------------------------------------

  freeId(base) {
    let id = base || 'room-' + token(4);
    for (let n = 2; this.rooms.has(id); n++) id = `${base}-${n}`;
    return id;
  }

  createRoom(fields, owner) {
    const name = roomName(fields.name);
    const now = Date.now();
    const room = {
      id: fields.id ?? this.freeId(slug(name)),
      name,
      mode: fields.mode || 'server',
      roomType: fields.roomType ?? 'MUSIC',
      hostId: fields.hostId ?? null,
      createdAt: fields.createdAt ?? iso(now),
      password: fields.password || null,
      settings: { ...DEFAULT_SETTINGS, ...(fields.settings ?? {}) },
      flagged: fields.flagged ?? false,
      admins: new Set(),
      nicknames: new Map(),
      queue: [],
      votes: new Map(), // itemId -> Set(userId)
      playback: { current: null, isPlaying: false, positionMs: 0, updatedAtMs: now },
      skipVotes: new Set(),
      messages: [],
      restrictions: [],
      castReceivers: 0,
      isGenerating: fields.isGenerating ?? false,
      generationCount: fields.generationCount ?? 0,
      generationError: fields.generationError,
      listeners: 0,
      // Listeners that tests count in without opening streams (skip-vote thresholds).
      absentListeners: fields.absentListeners ?? 0,
      endTimer: null,
    };
    if (owner) {
      room.admins.add(owner.userId);
      if (room.mode === 'host') room.hostId = owner.userId;
    }
    this.rooms.set(room.id, room);
    return room;
  }

  room(id) {
    const r = this.rooms.get(id);
    if (!r) throw new ApiError(404, 'room_not_found', 'Room not found.', { namespace: 'room' });
    return r;
  }

  isAdmin(room, user) {
    return !!user && room.admins.has(user.userId);
  }

  restriction(room, user, now = Date.now()) {
    if (!user) return null;
    return room.restrictions.find((r) => r.userId === user.userId && (r.action === 'ban' || r.expiresAt > now)) ?? null;
  }

  roomRecord(room, user) {
    const out = {
      flagged: room.flagged,
      id: room.id,
      name: room.name,
      mode: room.mode,
      roomType: room.roomType,
      hostId: room.hostId,
      createdAt: room.createdAt,
      hasPassword: !!room.password,
      settings: { ...room.settings, enabledSources: [...room.settings.enabledSources] },
      userCount: room.listeners,
      activeSources: [...room.settings.enabledSources],
      isGenerating: room.isGenerating,
      generationCount: room.generationCount,
      roomGenerationMaxDailyCount: 5,
      roomGenerationMaxExistingPlaylistItems: 50,
    };
    if (room.generationError) out.generationError = room.generationError;
    if (user) {
      out.userId = user.userId;
      out.isAdmin = !!room.password && this.isAdmin(room, user);
    }
    return out;
  }

  listEntry(room) {
    this.settle(room);
    return {
      id: room.id,
      name: room.name,
      roomType: room.roomType,
      listenerCount: room.listeners,
      playlistItemCount: room.queue.length + (room.playback.current ? 1 : 0),
      isPlaying: room.playback.isPlaying,
      currentPlaylistItem: room.playback.current ? this.itemRecord(room, room.playback.current) : null,
    };
  }

  // Items ------------------------------------------------------------------

  itemRecord(room, item) {
    const out = { ...item, voteCount: room.votes.get(item.id)?.size ?? 0 };
    for (const k of Object.keys(out)) if (out[k] === undefined) delete out[k];
    return out;
  }

  makeItem(fields, user) {
    return {
      id: fields.id ?? 'i-' + token(6),
      sourceType: fields.sourceType,
      sourceId: fields.sourceId,
      providerUrl: fields.providerUrl,
      title: fields.title,
      publisher: fields.publisher,
      thumbnailUrl: fields.thumbnailUrl,
      duration: fields.duration,
      addedBy: fields.addedBy ?? user?.name,
      addedAt: fields.addedAt ?? iso(Date.now() + this.seq++),
      playbackRestriction: fields.playbackRestriction,
    };
  }

  // Queue order: most votes first, then earliest added; stable otherwise.
  sortQueue(room) {
    const votes = (it) => room.votes.get(it.id)?.size ?? 0;
    room.queue.sort((a, b) => votes(b) - votes(a) || (a.addedAt < b.addedAt ? -1 : a.addedAt > b.addedAt ? 1 : 0));
  }

  position(room, itemId) {
    return room.queue.findIndex((i) => i.id === itemId);
  }

  // Playback ---------------------------------------------------------------

  positionNow(room, now = Date.now()) {
    const p = room.playback;
    return p.isPlaying ? p.positionMs + (now - p.updatedAtMs) : p.positionMs;
  }

  // Moves playback past items whose time ran out; returns the items that
  // became current on the way (the caller announces them).
  settle(room, now = Date.now()) {
    const started = [];
    for (;;) {
      const p = room.playback;
      if (!p.current || !p.isPlaying) break;
      const endsAt = p.updatedAtMs + (p.current.duration * 1000 - p.positionMs);
      if (endsAt > now) break;
      this.advance(room, endsAt);
      started.push(room.playback.current);
    }
    return started;
  }

  // The head of the queue becomes current (or nothing plays).
  advance(room, at = Date.now()) {
    const next = room.queue.shift() ?? null;
    if (next) room.votes.delete(next.id);
    room.skipVotes.clear();
    room.playback = { current: next, isPlaying: !!next, positionMs: 0, updatedAtMs: at };
    return next;
  }

  // The record as the service made it `room.stateAgeMs` ago (0 unless a test sets it): clients
  // must add the time since `serverTimeMs` themselves.
  playbackRecord(room, now = Date.now()) {
    this.settle(room, now);
    now -= room.stateAgeMs ?? 0;
    const p = room.playback;
    const duration = p.current ? p.current.duration * 1000 : 0;
    return {
      currentPlaylistItem: p.current ? this.itemRecord(room, p.current) : null,
      isPlaying: p.isPlaying,
      positionMs: Math.max(0, Math.min(this.positionNow(room, now), duration || Infinity)),
      updatedAt: iso(p.updatedAtMs),
      serverTimeMs: now,
    };
  }

  setPlayback(room, change, now = Date.now()) {
    this.settle(room, now);
    const p = room.playback;
    const at = change.positionMs ?? this.positionNow(room, now);
    if (change.action === 'play') {
      if (!p.current) this.advance(room, now);
      room.playback = { ...room.playback, isPlaying: !!room.playback.current, positionMs: change.positionMs ?? (p.current ? at : 0), updatedAtMs: now };
    } else if (change.action === 'pause') {
      room.playback = { ...p, isPlaying: false, positionMs: at, updatedAtMs: now };
    } else if (change.action === 'seek') {
      room.playback = { ...p, positionMs: at, updatedAtMs: now };
    }
  }

  requiredVotes(room) {
    const listeners = room.listeners + room.absentListeners;
    return Math.max(1, Math.ceil(room.settings.skipVoteThreshold * Math.max(1, listeners)));
  }

  // Chat ---------------------------------------------------------------------

  chatMessage(room, user, kind, text, extra = {}) {
    const m = {
      id: 'm-' + token(6),
      userId: user?.userId ?? 'system',
      name: user?.name ?? 'Quib',
      isAdmin: this.isAdmin(room, user),
      isModerator: false,
      isHost: !!user && room.hostId === user.userId,
      activity: kind !== 'chat',
      kind,
      text,
      createdAt: Date.now(),
      ...extra,
    };
    room.messages.push(m);
    if (room.messages.length > 500) room.messages.shift();
    return m;
  }

  members(room) {
    const seen = new Map();
    for (const u of this.users.values()) {
      if (room.admins.has(u.userId) || room.nicknames.has(u.userId) || room.hostId === u.userId) seen.set(u.userId, u);
    }
    return {
      members: [...seen.values()].map((u) => ({
        userId: u.userId,
        name: room.nicknames.get(u.userId) ?? u.name,
        isAdmin: room.admins.has(u.userId),
        isModerator: false,
        isHost: room.hostId === u.userId,
      })),
      restrictions: room.restrictions.map((r) => ({ ...r })),
      castReceivers: room.castReceivers,
    };
  }

  // Remotes ------------------------------------------------------------------

  remoteStatus(remote) {
    return {
      enabled: true,
      id: remote.id,
      currentRoomId: remote.currentRoomId,
      currentPlaylistItemId: remote.currentPlaylistItemId,
      playbackPositionMs: remote.playbackPositionMs,
      playbackIsPlaying: remote.playbackIsPlaying,
      playbackObservedAt: remote.playbackObservedAt,
      partyMode: remote.partyMode,
      online: remote.online,
      paired: remote.controllers.size > 0,
    };
  }

  newRemote(owner) {
    const now = Date.now();
    const remote = {
      id: 'r-' + token(6),
      ownerId: owner.userId,
      currentRoomId: '',
      currentPlaylistItemId: '',
      playbackPositionMs: 0,
      playbackIsPlaying: false,
      playbackObservedAt: '',
      partyMode: false,
      online: true,
      pairingToken: token(12),
      pairingCode: String(Math.floor(100000 + Math.random() * 900000)),
      pairingExpiresAt: iso(now + 10 * 60 * 1000),
      lastSeenAt: iso(now),
      controllers: new Map(), // controllerToken -> userId
    };
    this.remotes.set(remote.id, remote);
    return remote;
  }

  newGenerationId() {
    return String(this.generationNextId++);
  }

  static uuid() {
    return randomUUID();
  }
}
