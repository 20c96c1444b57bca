// The stand-in service as the relay benchmark runs it: started through its module, with TCP_NODELAY
// on every accepted connection. The service writes an answer's head and body in separate writes, so
// without it Nagle's algorithm and the peer's delayed acknowledgement add ~40 ms to most answers on
// both the direct and the relayed path, which would bury what the relay itself adds.
//   node service.mjs <ca dir> <port> <control port> [--stock]
import { startService } from '../../tests/service/main.mjs';

const [caDir, port, controlPort, flag] = process.argv.slice(2);
const running = await startService({ port: Number(port), host: '127.0.0.1', caDir, controlPort: Number(controlPort), api: true });
const nodelay = flag !== '--stock';
if (nodelay) running.service.server.on('connection', (socket) => socket.setNoDelay(true));
process.stdout.write(JSON.stringify({ ready: true, port: running.port, controlPort: running.controlPort, ca: running.ca, nodelay }) + '\n');
const stop = async () => { await running.close(); process.exit(0); };
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
