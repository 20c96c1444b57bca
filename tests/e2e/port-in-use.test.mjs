// Another process holds port 3018: the program ends during set-up and says why.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { withSandbox } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { MAIN_TITLE, PORT } from './lib/quib.mjs';

const skip = missingProgram();

const holders = [
  { name: 'on 127.0.0.1', host: '127.0.0.1' },
  { name: 'on every address', host: '0.0.0.0' },
];

describe('port 3018 in use', { concurrency: true, skip }, () => {
  for (const { name, host } of holders) {
    test(`held ${name}: set-up fails with the bind error`, async (t) => {
      await withSandbox(t, async (sb) => {
        const holder = sb.spawn('port-holder', process.execPath, ['-e', `
          const s = require('net').createServer((c) => c.end('holder'));
          s.listen({ port: ${PORT}, host: '${host}' }, () => console.log('listening'));`]);
        await holder.waitForOutput(/listening/);

        const proc = sb.startProgram([]);
        const exit = await proc.waitForExit(20_000);
        assert.notEqual(exit.code, 0, `exit ${JSON.stringify(exit)}`);
        assert.equal(exit.signal, null, `the program was killed by ${exit.signal}; stderr: ${proc.stderr}`);
        assert.ok(proc.stderr.startsWith(`Failed to setup app: Cannot start Quib: port ${PORT} is in use (`),
          `stderr: ${JSON.stringify(proc.stderr.slice(0, 500))}`);
        assert.match(proc.stderr.split('\n')[0], /\(.+\)$/, 'the system error text in parentheses ends the line');
        assert.deepEqual(await sb.x11.windowsTitled(MAIN_TITLE), []);

        // The holder still owns the port.
        const conn = sb.connect(PORT);
        const greeting = await new Promise((resolve) => {
          let s = '';
          conn.on('data', (d) => { s += d; });
          conn.on('close', () => resolve(s));
        });
        assert.equal(greeting, 'holder');
      });
    });
  }
});
