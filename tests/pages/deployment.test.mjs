// The deployment watcher in the real program: pages from one build, a manifest from another.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { openPage, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });

describe('the deployment watcher', () => {
  it('loads the second navigation as a new document when only the version changed, once', async () => {
    const { page, context } = await openPage(stack().browser);
    let manifests = 0;
    await page.route('**/_nuvas-manifest.json', (route) => {
      manifests++;
      return route.fulfill({ json: { version: 'f'.repeat(24) } });
    });
    await page.goto('/library?tab=recent');
    await page.waitForSelector('[data-page="Library"]', { timeout: 10_000 });
    const mark = () => page.evaluate(() => (window.__sameDocument = true));
    const same = () => page.evaluate(() => window.__sameDocument === true);
    await mark();

    // The first navigation goes on in the page and fetches the manifest for next time.
    await page.getByRole('main').getByRole('link', { name: 'Favourite Rooms' }).click();
    await page.waitForURL((url) => url.search === '?tab=favourites', { timeout: 10_000 });
    assert.equal(await same(), true);
    const until = Date.now() + 5_000;
    while (manifests === 0 && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 50));
    assert.equal(manifests, 1);

    // The second one finds the new version: a new document.
    await page.getByRole('main').getByRole('link', { name: 'My Rooms' }).click();
    await page.waitForURL((url) => url.search === '?tab=mine', { timeout: 10_000 });
    await page.waitForSelector('[data-page="Library"]', { timeout: 10_000 });
    assert.equal(await same(), false);

    // Once per version: after that the page navigates in place again.
    await mark();
    await page.getByRole('main').getByRole('link', { name: 'Recent Rooms' }).click();
    await page.waitForURL((url) => url.search === '?tab=recent', { timeout: 10_000 });
    await page.getByRole('main').getByRole('link', { name: 'Discover', exact: true }).click();
    await page.waitForURL((url) => url.search === '?tab=discover', { timeout: 10_000 });
    assert.equal(await same(), true);
    await context.close();
  });

  it('shows a page module that failed to load as its error when the build is the same, and loads it on the next visit', async () => {
    const { page, context } = await openPage(stack().browser);
    const loaded = new Set();
    page.on('requestfinished', (request) => loaded.add(request.url()));
    await page.goto('/library');
    await page.waitForSelector('[data-page="Library"]', { timeout: 10_000 });
    // Modules the start did not need fail now, as a dropped connection fails them.
    let failing = true;
    await page.route('**/assets/*.js', (route) => (failing && !loaded.has(route.request().url()) ? route.abort() : route.continue()));
    const mark = () => page.evaluate(() => (window.__sameDocument = true));
    await mark();

    const create = page.getByRole('link', { name: 'New Room' }).first();
    await create.click();
    await page.waitForSelector('[role="alert"][data-error="connection"]', { timeout: 10_000 });
    assert.equal(new URL(page.url()).pathname, '/rooms/create');

    // The next visit asks for the module again, and the page comes.
    failing = false;
    await page.goBack();
    await page.waitForSelector('[data-page="Library"]', { timeout: 10_000 });
    await create.click();
    await page.waitForURL((url) => url.pathname === '/rooms/create', { timeout: 10_000 });
    await page.waitForSelector('[data-page="Create a room"]', { timeout: 10_000 });
    assert.equal(await page.locator('[role="alert"][data-error]').count(), 0);
    assert.equal(await page.evaluate(() => window.__sameDocument === true), true);
    await context.close();
  });
});
