#!/usr/bin/env node
// Stand-in for the Quib service, for tests and `make run`.
//   node tests/service/main.mjs --port 3443 --host 127.0.0.1 --ca-dir DIR [--control-port N] [--no-api]
// Prints one JSON line once listening, then serves until SIGINT/SIGTERM.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startService, freePort } from './lib/service.mjs';

export { startService, freePort };

function parseArgs(argv) {
  const opts = { port: 3443, host: '127.0.0.1', controlPort: 0, api: true };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    switch (arg) {
      case '--port': opts.port = Number(value()); break;
      case '--host': opts.host = value(); break;
      case '--ca-dir': opts.caDir = path.resolve(value()); break;
      case '--control-port': opts.controlPort = Number(value()); break;
      case '--no-api': opts.api = false; break;
      default: throw new Error(`unknown argument ${arg}`);
    }
  }
  if (!opts.caDir) throw new Error('--ca-dir is required');
  for (const key of ['port', 'controlPort']) {
    if (!Number.isInteger(opts[key]) || opts[key] < 0 || opts[key] > 65535) throw new Error(`bad ${key}`);
  }
  return opts;
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`quib stand-in service: ${err.message}\n`);
    process.exit(2);
  }
  const running = await startService(opts);
  process.stdout.write(
    JSON.stringify({ ready: true, port: running.port, controlPort: running.controlPort, ca: running.ca }) + '\n',
  );
  const stop = async () => {
    await running.close();
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    process.stderr.write(`quib stand-in service: ${err.stack ?? err.message}\n`);
    process.exit(1);
  });
}
