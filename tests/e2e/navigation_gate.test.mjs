// The navigation gate with WebKit's web-process sandbox on: the web processes run in a namespace of
// their own and reach the program's gate only through its socket file, and what the main window
// refuses never leaves. Other processes of the same user find the socket but get no answer.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { ORIGIN, holdsFor } from './lib/quib.mjs';
import { installUrlRecorder, startOtherSite, startDriven, inPage } from './lib/commands-env.mjs';
import { startService, missingService } from './lib/service.mjs';

const skip = missingProgram() ?? missingService();

/** Writes `text` to the Unix socket at `file` and resolves what came back once the other side
 *  closed the connection (null if it is still open after `timeoutMs`). */
function talk(file, text, timeoutMs = 5_000) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(file);
    let got = '';
    const timer = setTimeout(() => { sock.destroy(); resolve(null); }, timeoutMs);
    sock.setEncoding('utf8');
    sock.on('data', (s) => { got += s; });
    sock.on('error', (err) => { clearTimeout(timer); if (err.code === 'ECONNRESET') resolve(got); else reject(err); });
    sock.on('close', () => { clearTimeout(timer); resolve(got); });
    sock.write(text);
  });
}

describe('navigation gate with the web-process sandbox on', { skip }, () => {
  test('refused top-level loads never leave, and only the program\'s web processes are answered', async (t) => {
    // The sandboxed web processes reach the display only through its socket file.
    await withSandbox(t, { x11Socket: true }, async (sb) => {
      const opener = installUrlRecorder(sb);
      const site = await startOtherSite(sb, 3019);
      await startService(sb);
      const { proc, wd } = await startDriven(sb, [], { env: { WEBKIT_FORCE_SANDBOX: '1' } });
      await wd.execute('window.__kept = "this document"');
      // Asked of the document itself: while a load is pending, the view's address is already the
      // pending one.
      const pageKept = async () => JSON.stringify(await wd.execute('return [location.href, window.__kept, typeof window.quibDesktop]')) ===
        JSON.stringify([`${ORIGIN}/library`, 'this document', 'object']);
      const requested = (pathname) => site.records().some((r) => r.request && r.path === pathname);

      await step(t, sb, 'the page runs in a sandboxed web process', async () => {
        const { stdout } = await sb.run('ps', ['-o', 'args=', '--ppid', String(proc.pid)]);
        assert.match(stdout, /^\S*bwrap .*WebKitWebProcess/m, stdout);
      });

      await step(t, sb, 'a form posted to another site at top level is refused before it leaves', async () => {
        await wd.execute(`const form = document.createElement('form');
          form.method = 'post'; form.action = 'http://localhost:3019/posted';
          const field = document.createElement('input');
          field.name = 'secret'; field.value = 'from the page'; form.appendChild(field);
          document.body.appendChild(form); form.submit(); form.remove();`);
        await opener.waitFor('http://localhost:3019/posted');
        await holdsFor(async () => (await pageKept()) && !requested('/posted'), 1_000,
          'the page to stay in place and the site to get no post');
      });

      await step(t, sb, 'a top-level about:srcdoc is refused; an embedded frame still loads its srcdoc', async () => {
        await wd.execute('location.href = "about:srcdoc"');
        await holdsFor(pageKept, 1_000, 'the page and its bridge to stay in place');
        const inner = await inPage(wd, `const f = document.createElement('iframe');
          f.srcdoc = '<p id="inner">framed</p>';
          f.onload = () => { done(f.contentDocument.getElementById('inner')?.textContent ?? null); f.remove(); };
          document.body.appendChild(f);`);
        assert.equal(inner, 'framed');
      });

      await step(t, sb, 'an address over 256 KiB is refused before it leaves', async () => {
        await wd.execute(`location.href = 'http://localhost:3019/long?' + 'x'.repeat(300 * 1024)`);
        await holdsFor(async () => (await pageKept()) && !requested('/long'), 1_500,
          'the page to stay in place and the site to get no request');
      });

      await step(t, sb, 'a process of the same user finds the gate but is never answered', async () => {
        const runtime = sb.xdg.XDG_RUNTIME_DIR;
        const dirs = fs.readdirSync(runtime).filter((n) => n.startsWith('quib-gate-'));
        assert.equal(dirs.length, 1, JSON.stringify(fs.readdirSync(runtime)));
        const dir = path.join(runtime, dirs[0]);
        assert.equal(fs.statSync(dir).mode & 0o777, 0o700);
        // Questions for the pages the program may have, as a web process would put them.
        const questions = Array.from({ length: 50 }, (_, i) => `${i + 1} https://example.com/asked-by-another\n`).join('');
        assert.equal(await talk(path.join(dir, 'socket'), questions), '');
        await holdsFor(async () => !opener.urls().includes('https://example.com/asked-by-another'), 1_000,
          'nothing to be opened');
        // The program's own web process still is.
        await wd.execute('location.href = "http://localhost:3019/after"');
        await opener.waitFor('http://localhost:3019/after');
        await waitFor(pageKept, { what: 'the page to stay' });
        assert.equal(requested('/after'), false);
      });

      assert.equal(proc.running, true, `the program ended: ${JSON.stringify(proc.exit)}`);
    });
  });
});
