// The page bridge and the invoke channel in the real web view: what the main page gets, which calls
// reach the command handler and what every other call is answered with, and channel delivery.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { ORIGIN, waitForUrl } from './lib/quib.mjs';
import { startDriven, invoke, inPage } from './lib/commands-env.mjs';

const skip = missingProgram();

const SETTINGS = '{"defaultPlayer":false,"openAtLogin":false,"mediaKeysTrusted":true,"trayIcon":true}';

const MEMBERS = [
  'version', 'releaseNotes', 'platform', 'titleBar', 'updateState', 'checkUpdate', 'installUpdate', 'menu',
  'settings', 'updateSettings', 'openAccessibilitySettings', 'nowPlaying', 'floating', 'cinema', 'cast',
];

// Calls that the permission table or the argument decoding answers before any command body runs.
const REFUSED = [
  { command: 'tray_state', args: { onState: '__CHANNEL__:1' }, error: 'Command tray_state not allowed by ACL' },
  { command: 'tray_resize', args: { height: 10 }, error: 'Command tray_resize not allowed by ACL' },
  { command: 'launcher_connect', args: {}, error: 'Command launcher_connect not allowed by ACL' },
  { command: 'plugin:window|close', args: {}, error: 'Command plugin:window|close not allowed by ACL' },
  { command: 'plugin:opener|open_url', args: { url: 'https://example.com/' }, error: 'Command plugin:opener|open_url not allowed by ACL' },
  { command: 'no_such_command', args: {}, error: 'Command no_such_command not allowed by ACL' },
  {
    command: 'update_settings', args: {},
    error: 'invalid args `patch` for command `update_settings`: command update_settings missing required key patch',
  },
  {
    command: 'update_settings', args: { patch: [] },
    error: 'invalid args `patch` for command `update_settings`: invalid type: sequence, expected a map',
  },
  {
    command: 'cast_devices', args: { onDevices: 'foo' },
    error: 'invalid args `onDevices` for command `cast_devices`: invalid channel value `foo`, expected a string in the `__CHANNEL__:ID` format',
  },
  // Commands that run as tasks answer from a worker thread.
  {
    command: 'floating', args: { roomId: 'a' },
    error: 'invalid args `action` for command `floating`: command floating missing required key action',
  },
  {
    command: 'window_action', args: { action: 'fly' },
    error: 'invalid args `action` for command `window_action`: unknown variant `fly`, expected one of `drag`, '
      + '`toggle-maximize`, `enter-cinema`, `exit-cinema`, `minimize`, `close`, `is-maximized`',
  },
];

// Installs, in the page, a recorder of what the page-side callback registry does with the first
// channel that a command call carries: its id (read from the call's payload), each lookup of its
// callback (a delivery) and its removal (the end of the channel).
const WATCH_CHANNEL = `
  const w = window.__channelWatch = { id: null, events: [] };
  const { stringify } = JSON, { get, delete: remove } = Map.prototype;
  JSON.stringify = function () {
    const text = stringify.apply(this, arguments);
    const m = w.id === null && typeof text === 'string' && /"__CHANNEL__:(\\d+)"/.exec(text);
    if (m) w.id = Number(m[1]);
    return text;
  };
  Map.prototype.get = function (key) {
    if (w.id !== null && key === w.id) w.events.push('delivery');
    return get.call(this, key);
  };
  Map.prototype.delete = function (key) {
    if (w.id !== null && key === w.id) w.events.push('unregistered');
    return remove.call(this, key);
  };
  w.restore = () => { JSON.stringify = stringify; Map.prototype.get = get; Map.prototype.delete = remove; };`;

describe('page bridge and invoke channel in the main window', { skip }, () => {
  test('main page: the bridge object, calls and their refusals, channels', async (t) => {
    await withSandbox(t, async (sb) => {
      const { wd } = await startDriven(sb);

      await step(t, sb, 'window.quibDesktop is a fixed, frozen object that the page cannot replace', async () => {
        const seen = await wd.execute(`'use strict';
          const d = Object.getOwnPropertyDescriptor(window, 'quibDesktop');
          const original = window.quibDesktop;
          const attempt = (f) => { try { f(); return 'allowed'; } catch (e) { return e.name; } };
          return {
            writable: d.writable, configurable: d.configurable, enumerable: d.enumerable,
            frozen: Object.isFrozen(d.value), members: Object.keys(d.value),
            titleBarFrozen: Object.isFrozen(d.value.titleBar), castFrozen: Object.isFrozen(d.value.cast),
            assign: attempt(() => { window.quibDesktop = {}; }),
            remove: attempt(() => { delete window.quibDesktop; }),
            redefine: attempt(() => Object.defineProperty(window, 'quibDesktop', { value: {} })),
            member: attempt(() => { window.quibDesktop.settings = () => null; }),
            same: window.quibDesktop === original && typeof original.settings === 'function',
            listed: Object.keys(window).includes('quibDesktop'),
          };`);
        assert.deepEqual(seen, {
          writable: false, configurable: false, enumerable: false,
          frozen: true, members: MEMBERS, titleBarFrozen: true, castFrozen: true,
          assign: 'TypeError', remove: 'TypeError', redefine: 'TypeError', member: 'TypeError',
          same: true, listed: false,
        });
      });

      await step(t, sb, 'inner frames of the main page get no bridge and no page-side invoke interface', async () => {
        const frames = await inPage(wd, `
          const make = (attrs) => new Promise((resolve) => {
            const f = document.createElement('iframe');
            Object.assign(f, attrs);
            f.addEventListener('load', () => resolve(f), { once: true });
            document.body.appendChild(f);
          });
          Promise.all([make({ src: '/library' }), make({ srcdoc: '<p>inline</p>' })]).then((list) => done(list.map((f) => ({
            href: f.contentWindow.location.href,
            desktop: typeof f.contentWindow.quibDesktop,
            framework: typeof f.contentWindow.__quibFramework,
          }))));`);
        assert.deepEqual(frames, [
          { href: `${ORIGIN}/library`, desktop: 'undefined', framework: 'undefined' },
          { href: 'about:srcdoc', desktop: 'undefined', framework: 'undefined' },
        ]);
      });

      await step(t, sb, 'a granted command reaches its body: settings() answers the Settings record', async () => {
        const answer = await inPage(wd, `window.quibDesktop.settings().then(
          (v) => done({ ok: JSON.stringify(v) }), (e) => done({ error: String(e) }));`);
        assert.deepEqual(answer, { ok: SETTINGS });
      });

      await step(t, sb, 'updateSettings reaches its body: a patch without booleans writes the current record', async () => {
        const file = path.join(sb.appDataDir(), 'desktop.json');
        assert.equal(fs.existsSync(file), false);
        const answer = await inPage(wd, `window.quibDesktop.updateSettings({ defaultPlayer: 1, mediaKeysTrusted: false }).then(
          (v) => done({ ok: JSON.stringify(v) }), (e) => done({ error: String(e) }));`);
        assert.deepEqual(answer, { ok: SETTINGS });
        assert.equal(fs.readFileSync(file, 'utf8'), SETTINGS);
      });

      await step(t, sb, 'calls without a grant, and calls with bad arguments, are refused with the framework\'s texts', async () => {
        for (const c of REFUSED) {
          assert.deepEqual(await invoke(wd, c.command, c.args), { error: c.error }, `${c.command} ${JSON.stringify(c.args)}`);
        }
      });

      await step(t, sb, 'calls made at once each get their own answer', async () => {
        const calls = [...REFUSED, { command: 'settings', args: {}, ok: SETTINGS }];
        const answers = await inPage(wd, `
          const [calls] = arguments;
          Promise.all(calls.concat(calls).map((c) => window.__quibFramework.invoke(c.command, c.args).then(
            (v) => ({ ok: JSON.stringify(v) }), (e) => ({ error: e })))).then(done);`, [calls]);
        const expected = calls.map((c) => (c.ok ? { ok: c.ok } : { error: c.error }));
        assert.deepEqual(answers, expected.concat(expected));
      });

      await step(t, sb, 'the native side\'s end marker reaches the page and ends the channel', async () => {
        // cast_devices keeps its channel and sends the device list at once; cast_stop_discovery
        // releases it, and the released channel sends its end marker from the native side.
        const seen = await inPage(wd, `${WATCH_CHANNEL}
          const { cast } = window.quibDesktop;
          cast.startDiscovery((m) => w.events.push('message ' + JSON.stringify(m))).then((v) => {
            w.events.push('answered ' + JSON.stringify(v));
            return cast.stopDiscovery();
          }).catch((e) => w.events.push('failed: ' + e));
          done(w.id);`);
        assert.equal(typeof seen, 'number', 'the call carries its channel as "__CHANNEL__:" and a number');
        const events = await waitFor(async () => {
          const e = await wd.execute('return window.__channelWatch.events');
          return e.includes('unregistered') ? e : null;
        }, { what: 'the end marker after cast_stop_discovery' });
        await wd.execute('window.__channelWatch.restore()');
        assert.deepEqual(events.filter((e) => e === 'delivery' || e === 'unregistered'), ['delivery', 'delivery', 'unregistered']);
        assert.ok(events.includes('message []') && events.includes('answered null'), JSON.stringify(events));
      });

      await step(t, sb, 'messages delivered as the native side sends them, 1, 0, end, 2, reach the listener as 0, 1, 2', async () => {
        // The deliveries are the native side's callback scripts, run in the page right after the
        // channel is made, before the native side's own first list can arrive.
        const seen = await inPage(wd, `${WATCH_CHANNEL}
          const got = [];
          window.quibDesktop.cast.startDiscovery((m) => got.push(m)).catch(() => {});
          const id = w.id;
          const send = (delivery) => window.__quibFramework.runCallback(id, delivery);
          send({ index: 1, message: 'b' });
          const held = got.slice();
          send({ index: 0, message: 'a' });
          send({ index: 3, end: true });
          const beforeLast = w.events.includes('unregistered');
          send({ index: 2, message: { c: [3] } });
          const afterLast = w.events.includes('unregistered');
          send({ index: 3, message: 'too late' });
          w.restore();
          done({ held, got, beforeLast, afterLast });`);
        assert.deepEqual(seen, { held: [], got: ['a', 'b', { c: [3] }], beforeLast: false, afterLast: true });
      });

      await step(t, sb, 'a top-level about:blank document gets no bridge', async () => {
        await wd.navigate('about:blank');
        await waitForUrl(wd, 'about:blank');
        assert.equal(await wd.execute('return typeof window.quibDesktop'), 'undefined');
        assert.deepEqual(await invoke(wd, 'settings'), { error: 'Commands are not available on this page' });
        await wd.navigate(`${ORIGIN}/library`);
        await waitFor(() => wd.execute('return typeof window.quibDesktop === "object"'), { what: 'the bridge after coming back' });
      });
    });
  });

  test('floating page: no titleBar', {
    skip: 'WebDriver drives the main window\'s web view only, so the floating page cannot be inspected here; '
      + 'tests/bridge covers the floating page (user agent with "QuibFloating")',
  }, () => {});
});
