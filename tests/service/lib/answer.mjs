// Writing a described answer to a connection. The same description serves
// scripted answers from tests and the answers of the in-memory API.
import { gzipSync } from 'node:zlib';
import { headBytes, chunk, LAST_CHUNK, write, headerValue } from './http1.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Headers come as [[name, value], ...] (order and duplicates kept) or as an
// object whose values may be arrays.
export function headerList(headers) {
  if (!headers) return [];
  if (Array.isArray(headers)) return headers.map(([n, v]) => [String(n), String(v)]);
  const out = [];
  for (const [n, v] of Object.entries(headers)) {
    for (const one of Array.isArray(v) ? v : [v]) out.push([n, String(one)]);
  }
  return out;
}

function has(headers, name) {
  return headerValue(headers, name) !== undefined;
}

export function bodyOf(part) {
  if (part == null) return Buffer.alloc(0);
  if (part.bodyBase64 !== undefined) return Buffer.from(part.bodyBase64, 'base64');
  if (part.base64 !== undefined) return Buffer.from(part.base64, 'base64');
  if (part.json !== undefined) return Buffer.from(JSON.stringify(part.json));
  if (part.body !== undefined) return Buffer.from(String(part.body));
  if (part.text !== undefined) return Buffer.from(String(part.text));
  return Buffer.alloc(0);
}

function splitEvenly(buf, count) {
  const size = Math.ceil(buf.length / Math.max(1, count));
  const out = [];
  for (let i = 0; i < count; i++) out.push(buf.subarray(i * size, (i + 1) * size));
  return out;
}

function bodyPieces(a) {
  if (!a.chunks) return [{ data: bodyOf(a), delayMs: 0 }];
  const pieces = a.chunks.map((c) => ({ data: bodyOf(typeof c === 'string' ? { text: c } : c), delayMs: c.delayMs ?? 0 }));
  if (!a.gzip) return pieces;
  const packed = splitEvenly(gzipSync(Buffer.concat(pieces.map((p) => p.data))), pieces.length);
  return pieces.map((p, i) => ({ data: packed[i], delayMs: p.delayMs }));
}

const NO_BODY_STATUS = new Set([204, 304]);

// Sends `a` as the answer to `req`. Resolves 'keep-alive', 'close' (the
// connection must end after this answer), or 'aborted' / 'stalled' (the
// connection is already dealt with).
export async function sendAnswer(conn, req, a) {
  const socket = conn.socket;
  for (const hint of a.earlyHints ?? []) {
    await write(socket, headBytes(hint.status ?? 103, hint.reason, headerList(hint.headers)));
    if (hint.delayMs) await sleep(hint.delayMs);
  }
  if (a.delayMs) await sleep(a.delayMs);
  if (a.stall) return 'stalled';

  const status = a.status ?? 200;
  const headers = headerList(a.headers);
  if (a.json !== undefined && !has(headers, 'content-type')) headers.push(['Content-Type', 'application/json; charset=utf-8']);
  if (a.location !== undefined) headers.push(['Location', a.location]);
  let pieces = bodyPieces(a);
  if (a.gzip) {
    if (!a.chunks) pieces = [{ data: gzipSync(pieces[0].data), delayMs: 0 }];
    if (!has(headers, 'content-encoding')) headers.push(['Content-Encoding', 'gzip']);
  }
  const bodyless = req.method === 'HEAD' || NO_BODY_STATUS.has(status) || (status >= 100 && status < 200);
  const total = pieces.reduce((n, p) => n + p.data.length, 0);
  const framing = a.framing ?? (a.chunks ? 'chunked' : 'content-length');
  const declared = a.contentLength ?? total;
  if (!a.rawFraming) {
    if (framing === 'content-length' && !NO_BODY_STATUS.has(status)) headers.push(['Content-Length', String(declared)]);
    if (framing === 'chunked') headers.push(['Transfer-Encoding', 'chunked']);
    if (framing === 'both') headers.push(['Transfer-Encoding', 'chunked'], ['Content-Length', String(declared)]);
  }
  const keepAlive = framing !== 'none' && !a.close;
  if (!keepAlive && !has(headers, 'connection')) headers.push(['Connection', 'close']);

  await write(socket, headBytes(status, a.reason, headers));
  if (bodyless) return keepAlive ? 'keep-alive' : 'close';

  const chunked = framing === 'chunked' || framing === 'both';
  let left = a.abort?.afterBytes ?? Infinity;
  for (const piece of pieces) {
    if (piece.delayMs) await sleep(piece.delayMs);
    const data = piece.data.subarray(0, Math.min(piece.data.length, left));
    left -= data.length;
    if (data.length) await write(socket, chunked ? chunk(data) : data);
    if (left <= 0 && a.abort) break;
  }
  if (a.abort) {
    await abort(conn, a.abort);
    return 'aborted';
  }
  if (chunked) await write(socket, LAST_CHUNK);
  return keepAlive ? 'keep-alive' : 'close';
}

// Ends a connection in the middle of an answer: "reset" sends a TCP RST,
// "close" a TLS close and FIN. The short pause lets what was written reach the
// peer first; an RST that overtakes it would discard it.
export async function abort(conn, how = {}) {
  await sleep(how.delayMs ?? 50);
  if ((how.mode ?? 'reset') === 'reset') {
    conn.raw.resetAndDestroy();
  } else {
    conn.socket.end();
  }
}
