import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { controlCall, openPage, ORIGIN, startStack } from './harness.mjs';

let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.close();
});

const seedRoom = (room) => controlCall(stack.control, '/state/rooms', room);

describe('index page', () => {
  it('boots the interface from the built page, loading nothing from outside', async () => {
    const { page, context, requests } = await openPage(stack.browser);
    await page.goto('/library?tab=recent');
    await page.waitForSelector('[data-page="Library"]', { timeout: 10_000 });
    const html = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      shell: document.documentElement.dataset.shell,
      unlocked: document.documentElement.dataset.playbackGestureUnlocked,
      started: document.documentElement.dataset.quibStarted,
      classes: [...document.documentElement.classList],
      font: document.querySelector('link[rel="preload"][as="font"]')?.getAttribute('href'),
    }));
    assert.deepEqual({ ...html, classes: undefined, font: undefined }, {
      lang: 'en', shell: 'desktop', unlocked: 'true', started: 'true', classes: undefined, font: undefined,
    });
    // As served, before the page runs (the module loader adds preloads of its own later).
    const served = await (await context.request.get(`${ORIGIN}/library`)).text();
    assert.equal(served.match(/rel="modulepreload"/g)?.length, 4);
    assert.ok(served.indexOf('<script>') < served.indexOf('<script type="module"'));
    assert.match(html.font, /^\/assets\/[A-Za-z0-9_-]{8}\.woff2$/);
    for (const name of ['initial-control-paint', 'page-transitions', 'motion-safe:scroll-smooth']) assert.ok(html.classes.includes(name), name);
    await page.waitForFunction(() => document.documentElement.dataset.controlsPainted === 'true', null, { timeout: 5_000 });
    const outside = requests.filter((url) => !url.startsWith(`${ORIGIN}/`));
    assert.deepEqual(outside, []);
    await context.close();
  });

  it('applies a "light" preferences cookie before any module runs', async () => {
    const value = Buffer.from(JSON.stringify({ theme: 'light', version: 1 })).toString('base64url');
    const { page, context } = await openPage(stack.browser, { cookies: [{ name: 'preferences', value }] });
    await page.route('**/assets/*.js', (route) => route.abort());
    await page.goto('/library');
    assert.equal(await page.evaluate(() => document.documentElement.className.includes('theme-light')), true);
    await context.close();
  });

  it('paints the chosen theme, and "Auto" as the system appearance', async () => {
    const light = 'rgb(247, 244, 251)';
    const dark = 'rgb(18, 11, 30)';
    for (const [theme, system, painted] of [
      ['auto', 'light', light],
      ['auto', 'dark', dark],
      ['light', 'dark', light],
      ['dark', 'light', dark],
      [null, 'light', light],
    ]) {
      const cookies = theme ? [{ name: 'preferences', value: Buffer.from(JSON.stringify({ theme, version: 1 })).toString('base64url') }] : [];
      const { page, context } = await openPage(stack.browser, { cookies });
      await page.emulateMedia({ colorScheme: system });
      await page.goto('/library');
      await page.waitForSelector('[data-page="Library"]', { timeout: 10_000 });
      const shown = await page.evaluate(() => ({
        body: getComputedStyle(document.body).backgroundColor,
        text: getComputedStyle(document.documentElement).getPropertyValue('--theme-text').trim(),
      }));
      assert.deepEqual(shown, { body: painted, text: painted === light ? '#1e1330' : '#f6f1fb' }, `${theme} on a ${system} system`);
      await context.close();
    }
  });
});

describe('routes through the relay', () => {
  it('lands a start at "/library" in the remembered room', async () => {
    await seedRoom({ id: 'pages-r1', name: 'Pages Room' });
    const { page, context } = await openPage(stack.browser, {
      storage: { 'quib:room-reminder': 'pages-r1', 'quib-auto-rejoin': '{"state":{"enabled":true},"version":0}' },
    });
    await page.goto('/library');
    await page.waitForSelector('[data-page="room"][data-room-id="pages-r1"]', { timeout: 10_000 });
    assert.equal(new URL(page.url()).pathname, '/pages-r1');
    await context.close();
  });

  it('stays in the library with "?safe", says why and drops the parameter', async () => {
    await seedRoom({ id: 'pages-r2', name: 'Safe Room' });
    const { page, context } = await openPage(stack.browser, {
      storage: { 'quib:room-reminder': 'pages-r2', 'quib-auto-rejoin': '{"state":{"enabled":true},"version":0}' },
    });
    await page.goto('/library?safe');
    await page.getByText('Quib stopped responding, so it reopened in your Library.').waitFor({ timeout: 10_000 });
    assert.equal(new URL(page.url()).search, '');
    await context.close();
  });

  it('sends "/rooms/<id>" to the room, keeping the query', async () => {
    await seedRoom({ id: 'pages-r3', name: 'Alias Room' });
    const { page, context } = await openPage(stack.browser);
    await page.goto('/rooms/pages-r3?from=link');
    await page.waitForSelector('[data-page="room"][data-room-id="pages-r3"]', { timeout: 10_000 });
    assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, '/pages-r3?from=link');
    await context.close();
  });

  it('shows the not-found page for an unknown room sub-path', async () => {
    await seedRoom({ id: 'pages-r4', name: 'Sub Room' });
    const { page, context } = await openPage(stack.browser);
    await page.goto('/pages-r4/bogus');
    await page.waitForSelector('[data-page="not-found"]', { timeout: 10_000 });
    await context.close();
  });

  it('shows a policy page with the text the service sent, as text', async () => {
    await controlCall(stack.control, '/state/route-data', {
      url: '/privacy-policy',
      json: { title: 'Privacy', content: 'We keep <b id="injected">nothing</b>.' },
    });
    const { page, context, requests } = await openPage(stack.browser);
    await page.goto('/privacy-policy');
    await page.getByText('We keep <b id="injected">nothing</b>.').waitFor({ timeout: 10_000 });
    assert.equal(await page.locator('#injected').count(), 0);
    assert.ok(requests.includes(`${ORIGIN}/_nuvas?url=%2Fprivacy-policy`));
    await context.close();
  });
});
