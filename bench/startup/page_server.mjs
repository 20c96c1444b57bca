// The baseline's page server: answers with a snapshot of the program's own answers (status, headers
// and bytes as the program sent them), so the bare window loads exactly what the program's window
// loads, from the same origin (it listens on 127.0.0.1:3018 inside the baseline's own network
// namespace). Paths without a dot in their last segment get the snapshot of "/library" (the index
// fallback), "/api…" and "/_nuvas" the program's answer without a service behind it.
//
//   node page_server.mjs <snapshot.json> [port]
// snapshot.json: { "answers": { "/path": { "status", "headers": [[n, v]...], "body": base64 } },
//                  "fallback": "/library", "relay": "/api/…" }
import fs from 'node:fs';
import http from 'node:http';

const [file, portArg = '3018'] = process.argv.slice(2);
const snapshot = JSON.parse(fs.readFileSync(file, 'utf8'));
const answers = new Map(Object.entries(snapshot.answers).map(([p, a]) => [p, { ...a, bytes: Buffer.from(a.body, 'base64') }]));
const SKIP = new Set(['date', 'connection', 'keep-alive', 'transfer-encoding']);

function pick(path) {
  if (answers.has(path)) return answers.get(path);
  if (path === '/api' || path.startsWith('/api/') || path === '/_nuvas') return answers.get(snapshot.relay);
  const last = path.slice(path.lastIndexOf('/') + 1);
  if (!last.includes('.')) return answers.get(snapshot.fallback);
  return null;
}

const server = http.createServer((req, res) => {
  const path = req.url.split('?')[0];
  const answer = pick(path);
  if (!answer) {
    process.stderr.write(`miss ${req.method} ${req.url}\n`);
    res.writeHead(404, { 'Content-Length': '0' });
    res.end();
    return;
  }
  const headers = answer.headers.filter(([n]) => !SKIP.has(n.toLowerCase())).flat();
  res.writeHead(answer.status, headers);
  res.end(req.method === 'HEAD' ? undefined : answer.bytes);
});
server.keepAliveTimeout = 60_000;
server.listen(Number(portArg), '127.0.0.1', () => {
  process.stdout.write(JSON.stringify({ ready: true, port: server.address().port }) + '\n');
});
process.on('SIGTERM', () => process.exit(0));
