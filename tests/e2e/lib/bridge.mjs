// Runs inside a test's network namespace and keeps it alive. It listens on a Unix socket in the
// sandbox directory (Unix socket paths are reachable from every namespace) and joins each client to
// a TCP port on the namespace's loopback. A client's first line chooses the port:
//   "<port>\n"  then raw bytes in both directions, closed when either side closes;
//   "?<port>\n" answers "1\n" when something accepts connections on that port, "0\n" otherwise.
import net from 'node:net';
import fs from 'node:fs';

const socketPath = process.argv[2];
try { fs.unlinkSync(socketPath); } catch { /* not there */ }

const server = net.createServer((client) => {
  let head = Buffer.alloc(0);
  const onData = (chunk) => {
    head = Buffer.concat([head, chunk]);
    const nl = head.indexOf(10);
    if (nl < 0) {
      if (head.length > 32) client.destroy();
      return;
    }
    client.off('data', onData);
    client.pause();
    const line = head.subarray(0, nl).toString();
    const rest = head.subarray(nl + 1);
    const probe = line.startsWith('?');
    const port = Number(probe ? line.slice(1) : line);
    if (!Number.isInteger(port) || port <= 0 || port > 65535) {
      client.destroy();
      return;
    }
    const upstream = net.connect({ host: '127.0.0.1', port });
    upstream.setNoDelay(true);
    if (probe) {
      upstream.once('connect', () => { upstream.destroy(); client.end('1\n'); });
      upstream.once('error', () => client.end('0\n'));
      return;
    }
    upstream.once('connect', () => {
      if (rest.length) upstream.write(rest);
      client.pipe(upstream);
      upstream.pipe(client);
      client.resume();
    });
    upstream.on('error', () => client.destroy());
    client.on('error', () => upstream.destroy());
    upstream.on('close', () => client.destroy());
    client.on('close', () => upstream.destroy());
  };
  client.on('data', onData);
  client.on('error', () => {});
});

server.listen(socketPath, () => {
  process.stdout.write(JSON.stringify({ ready: true, pid: process.pid }) + '\n');
});
// The sandbox ends the namespace by ending this process (or by closing stdin when the harness dies).
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
process.on('SIGTERM', () => process.exit(0));
