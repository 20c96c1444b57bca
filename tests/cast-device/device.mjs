// A Cast device for the end-to-end tests, made of packages that nobody here wrote: the castv2
// package's Cast v2 server over TLS and the multicast-dns package's responder. It plays the
// platform receiver and the receiver application, announces itself by mDNS, reports every message it
// receives (with its exact bytes) as a JSON line on standard output, and takes commands as JSON
// lines on standard input.
//   node device.mjs <address> <port> <cert.pem> <key.pem> <receiver app id>
import fs from 'node:fs';
import readline from 'node:readline';
import { createRequire } from 'node:module';
import makeMdns from 'multicast-dns';

const require = createRequire(import.meta.url);
const { Server } = require('castv2');
const PacketStreamWrapper = require('castv2/lib/packet-stream-wrapper.js');

const [address, portText, certFile, keyFile, appId] = process.argv.slice(2);
const out = (record) => process.stdout.write(`${JSON.stringify({ ...record, at: Date.now() })}\n`);

// The exact bytes of every incoming message, taken where the castv2 stream wrapper hands them on.
const rawPackets = [];
const emit = PacketStreamWrapper.prototype.emit;
PacketStreamWrapper.prototype.emit = function (event, buf) {
  if (event === 'packet') rawPackets.push(buf.toString('hex'));
  return emit.apply(this, arguments);
};

const TRANSPORT = 'web-5';
const SESSION = 'cast-session-1';
let silent = false;
let client = null;

const server = new Server({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) });
const send = (source, destination, namespace, data) => {
  if (client) server.send(client, source, destination, namespace, typeof data === 'string' ? data : JSON.stringify(data));
};

server.on('message', (clientId, source, destination, namespace, data) => {
  client = clientId;
  const raw = rawPackets.shift();
  out({ event: 'message', source, destination, namespace, data: String(data), raw });
  if (silent) return;
  let body = null;
  try { body = JSON.parse(data); } catch { /* not JSON */ }
  const type = body && body.type;
  if (namespace === 'urn:x-cast:com.google.cast.receiver' && type === 'LAUNCH') {
    send('receiver-0', source, namespace, {
      requestId: body.requestId,
      type: 'RECEIVER_STATUS',
      status: { applications: [{ appId, displayName: 'Quib', sessionId: SESSION, transportId: TRANSPORT }] },
    });
  } else if (namespace === 'urn:x-cast:com.google.cast.tp.heartbeat' && type === 'PING') {
    send(destination, source, namespace, { type: 'PONG' });
  }
});
server.on('error', (err) => out({ event: 'error', message: err.message }));

// mDNS: the instance, its host and its address, answered to queries and announced on demand.
const instance = 'Living-Room-TV-4f2a._googlecast._tcp.local';
const host = 'living-room-tv.local';
let servicePort = Number(portText);
// Bound to the wildcard address: a socket bound to the unicast one never sees the group's packets.
const mdns = makeMdns({ interface: address, bind: '0.0.0.0', loopback: true, reuseAddr: true });
const records = (ttl) => [
  { name: '_googlecast._tcp.local', type: 'PTR', ttl, data: instance },
  { name: instance, type: 'SRV', ttl, flush: true, data: { port: servicePort, target: host, priority: 0, weight: 0 } },
  { name: instance, type: 'TXT', ttl, flush: true, data: ['id=4f2a9c', 'fn=Living Room TV', 'md=Chromecast'] },
  { name: host, type: 'A', ttl, flush: true, data: address },
];
mdns.on('query', (query) => {
  if (query.questions.some((q) => q.name.toLowerCase() === '_googlecast._tcp.local' && q.type === 'PTR')) {
    out({ event: 'query' });
    mdns.respond({ answers: records(120) });
  }
});

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const command = JSON.parse(line);
  if (command.send) send(...command.send);
  if (command.silent !== undefined) silent = command.silent;
  if (command.announce) {
    if (command.port) servicePort = command.port;
    mdns.respond({ answers: records(command.goodbye ? 0 : 120) });
  }
});

server.listen(Number(portText), address, () => out({ event: 'listening' }));
