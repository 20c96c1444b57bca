// What the main window loads itself and what it hands to the system: the navigation policy, new
// windows, embedded frames of other origins, and the open_external command. The system's default
// web and mail handler is a recorder registered in the sandbox's XDG directories (see
// lib/commands-env.mjs), so every address the program hands over is seen without a browser.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { withSandbox, step } from './lib/sandbox.mjs';
import { missingProgram } from './lib/paths.mjs';
import { waitFor } from './lib/wait.mjs';
import { ORIGIN, holdsFor } from './lib/quib.mjs';
import { installUrlRecorder, startOtherSite, startDriven, invoke, inPage, click } from './lib/commands-env.mjs';
import { startService, missingService } from './lib/service.mjs';

const skip = missingProgram() ?? missingService();

const OPEN_EXTERNAL = [
  { url: 'ftp://example.com/file', error: 'Only web and mail links can be opened' },
  { url: 'javascript:alert(1)', error: 'Only web and mail links can be opened' },
  { url: 'not a url', error: 'Invalid URL' },
  { url: '/library', error: 'Invalid URL' },
  { url: 'http://localhost:3018/library', error: 'Quib links open in Quib' },
  { url: 'HTTPS://Example.COM', opened: 'https://example.com/' },
  { url: 'mailto:someone@example.com', opened: 'mailto:someone@example.com' },
];

describe('navigation policy and external links in the main window', { skip }, () => {
  test('frames, navigations, new windows and open_external', async (t) => {
    await withSandbox(t, async (sb) => {
      const opener = installUrlRecorder(sb);
      const site = await startOtherSite(sb, 3019);
      const { control } = await startService(sb);
      const { proc, wd } = await startDriven(sb);
      const settingsFile = path.join(sb.appDataDir(), 'desktop.json');
      // The page the tests navigate away from: a marker that only this document holds.
      await wd.execute('window.__kept = "this document"');
      const pageKept = async () =>
        (await wd.url()) === `${ORIGIN}/library` && (await wd.execute('return window.__kept')) === 'this document';

      await step(t, sb, 'a frame of another origin loads, gets no answer from the handler and causes nothing', async () => {
        await wd.execute(`const f = document.createElement('iframe');
          f.src = 'http://127.0.0.1:3019/probe.html?wait=1500'; document.body.appendChild(f);`);
        const { report } = await site.waitForRecord((r) => r.report, 'the frame to report what it found');
        const seen = JSON.parse(report);
        assert.deepEqual(seen, {
          origin: 'http://127.0.0.1:3019', framed: true, framework: 'undefined', desktop: 'undefined',
          webkitHandlers: [], topFramework: 'blocked: SecurityError', replies: [], handlerAnswers: [],
        });
        assert.equal(fs.existsSync(settingsFile), false, 'update_settings from the frame wrote the settings file');
        assert.deepEqual(opener.urls(), [], 'open_external from the frame handed an address over');
        const settings = await inPage(wd, 'window.quibDesktop.settings().then((v) => done(v.trayIcon), (e) => done(String(e)))');
        assert.equal(settings, true);
        assert.ok(await pageKept());
      });

      await step(t, sb, 'a web address that cannot be reached opens outside; the page stays as it was', async () => {
        await wd.execute('location.href = "https://example.com/navigated"');
        await opener.waitFor('https://example.com/navigated');
        await holdsFor(pageKept, 1_000, 'the page to stay in place');
      });

      const requested = (pathname) => site.records().some((r) => r.request && r.path === pathname);

      await step(t, sb, 'a page of localhost on another port is refused before it is requested, and opens outside', async () => {
        await wd.execute('location.href = "http://localhost:3019/elsewhere"');
        await opener.waitFor('http://localhost:3019/elsewhere');
        await holdsFor(async () => (await pageKept()) && !requested('/elsewhere'), 1_000,
          'the page to stay in place and the site to get no request');
      });

      await step(t, sb, 'a redirect of the service to another site is not followed: it opens outside', async () => {
        const target = '/api/v1/scripted/navigation-redirect';
        await control.script({ path: target, status: 302, location: 'http://localhost:3019/redirected', body: 'moved' });
        await wd.execute(`location.href = ${JSON.stringify(target)}`);
        await opener.waitFor('http://localhost:3019/redirected');
        await holdsFor(async () => (await pageKept()) && !requested('/redirected'), 1_000,
          'the page to stay in place and the site to get no request');
        assert.equal((await control.requestsFor(target)).length, 1);
      });

      await step(t, sb, 'a form posted to another site is sent only when an embedded frame is its target', async () => {
        await wd.execute(`const f = document.createElement('iframe');
          f.name = 'other-frame'; f.src = 'http://127.0.0.1:3019/framed'; document.body.appendChild(f);`);
        await site.waitForRecord((r) => r.path === '/framed', 'the frame to load');
        // Into the page itself the post is refused before it leaves and its address opens outside;
        // into the frame it goes, as everything a frame of another origin loads.
        for (const { target, pathname, sent } of [
          { target: '_self', pathname: '/posted-top', sent: false },
          { target: 'other-frame', pathname: '/posted-frame', sent: true },
        ]) {
          await wd.execute(`const form = document.createElement('form');
            form.method = 'post'; form.target = arguments[0]; form.action = 'http://localhost:3019' + arguments[1];
            const field = document.createElement('input');
            field.name = 'secret'; field.value = 'from the page'; form.appendChild(field);
            document.body.appendChild(form); form.submit(); form.remove();`, [target, pathname]);
          if (sent) {
            const record = await site.waitForRecord((r) => r.path === pathname, `the post into the ${target} frame`);
            assert.equal(record.request, 'POST');
            assert.equal(opener.urls().includes(`http://localhost:3019${pathname}`), false);
          } else {
            await opener.waitFor(`http://localhost:3019${pathname}`);
            await holdsFor(async () => (await pageKept()) && !requested(pathname), 1_000,
              'the page to stay in place and the site to get no post');
          }
        }
        await wd.execute('document.querySelector("iframe[name=other-frame]").remove()');
      });

      await step(t, sb, 'a mailto navigation is refused and opens nothing', async () => {
        await wd.execute('location.href = "mailto:someone@example.com?subject=navigated"');
        await holdsFor(async () => (await pageKept()) && !opener.urls().some((u) => u.startsWith('mailto:')),
          1_500, 'the page to stay and nothing to open');
      });

      await step(t, sb, 'every about: address but exactly about:blank is refused at top level, about:srcdoc too', async () => {
        for (const address of ['about:foo', 'about:blank#x', 'about:blank?x', 'about:srcdoc']) {
          await wd.execute(`location.href = ${JSON.stringify(address)}`);
          await holdsFor(pageKept, 1_000, `the page to stay in place for ${address}`);
        }
      });

      await step(t, sb, 'a click on a link to another site opens it outside; the page does not navigate', async () => {
        await wd.execute(`const a = document.createElement('a');
          a.id = 'external-link'; a.href = 'https://example.com/linked'; a.textContent = 'elsewhere';
          a.style = 'position:fixed;z-index:2147483647;left:8px;top:8px;background:#fff';
          document.body.appendChild(a);`);
        await click(wd, '#external-link');
        await opener.waitFor('https://example.com/linked');
        assert.ok(await pageKept());
        await wd.execute('document.getElementById("external-link").remove()');
      });

      await step(t, sb, 'window.open opens nothing inside the program; web addresses go outside', async () => {
        const visibleBefore = (await sb.x11.search('.', { onlyVisible: true })).length;
        await wd.execute(`window.__opened = [];
          [['same', '/library'], ['other', 'https://example.com/popup'], ['blob', 'blob:${ORIGIN}/x']].forEach(([id, url], i) => {
            const b = document.createElement('button');
            b.id = 'open-' + id;
            b.textContent = id;
            b.style = 'position:fixed;z-index:2147483647;left:8px;top:' + (8 + 40 * i) + 'px';
            b.onclick = () => window.__opened.push(String(window.open(url)));
            document.body.appendChild(b);
          });`);
        // A click of the user's, so the page may open windows at all.
        for (const id of ['same', 'other', 'blob']) await click(wd, `#open-${id}`);
        await waitFor(async () => (await wd.execute('return window.__opened.length')) === 3, { what: 'the three clicks' });
        assert.deepEqual(await wd.execute('return window.__opened'), ['null', 'null', 'null']);
        // The page's own address was a new-window request; the other site went through open_external.
        await opener.waitFor(`${ORIGIN}/library`);
        await opener.waitFor('https://example.com/popup');
        assert.equal(opener.urls().some((u) => u.startsWith('blob:')), false);
        assert.equal((await wd.windowHandles()).length, 1);
        assert.equal((await sb.x11.search('.', { onlyVisible: true })).length, visibleBefore);
        assert.ok(await pageKept());
      });

      await step(t, sb, 'open_external checks the address and hands over its normalised form', async () => {
        const before = opener.urls().length;
        for (const c of OPEN_EXTERNAL) {
          const answer = await invoke(wd, 'open_external', { url: c.url });
          assert.deepEqual(answer, c.error ? { error: c.error } : { ok: 'null' }, c.url);
          if (c.opened) await opener.waitFor(c.opened);
        }
        // Only the accepted addresses were handed over, each once and in its normalised form.
        assert.deepEqual(opener.urls().slice(before), OPEN_EXTERNAL.filter((c) => c.opened).map((c) => c.opened));
      });

      await step(t, sb, 'accessibility hands the fixed settings address to the system', async () => {
        assert.deepEqual(await invoke(wd, 'accessibility'), { ok: 'null' });
        await opener.waitFor('x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility');
      });

      await step(t, sb, 'a trusted media host is the page\'s to load: nothing opens outside', async () => {
        // No network here: the address is allowed, fails to load and shows WebKit's error page in
        // the window, where a refused one would stay on the page and open in the browser.
        const before = opener.urls().length;
        await wd.execute('location.href = "https://www.youtube.com/embed/x"');
        await waitFor(async () => (await wd.url()) === 'https://www.youtube.com/embed/x', { what: 'the window to show the address' });
        assert.equal(opener.urls().length, before, JSON.stringify(opener.urls()));
      });

      assert.equal(proc.running, true, `the program ended: ${JSON.stringify(proc.exit)}`);
    });
  });
});
