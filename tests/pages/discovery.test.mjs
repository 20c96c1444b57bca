// The pages about Quib itself: questions and answers, the feature pages, and the apps page with the
// current desktop release from the route data.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, ORIGIN, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });

async function shown(path, page) {
  const { page: tab, context } = await openPage(stack().browser);
  await tab.goto(path);
  await tab.waitForSelector(`main[data-page="${page}"]`, { timeout: 15_000 });
  return { tab, context };
}

/** What a reader sees: the heading, every link, the sections and the text. */
const readPage = (tab) =>
  tab.evaluate(() => {
    const main = document.querySelector('main[data-page]');
    return {
      heading: main.querySelector('h1')?.textContent,
      links: [...main.querySelectorAll('a[href]')].map((a) => {
        const url = new URL(a.href);
        return url.origin === location.origin ? url.pathname + url.search + url.hash : url.href;
      }),
      sections: main.querySelectorAll('h2').length,
      text: main.textContent,
    };
  });

describe('pages about Quib', () => {
  const pages = [
    ['/faq', 'faq', 'Questions and answers'],
    ['/discovery/cinema', 'cinema', 'Cinema mode and party mode'],
    ['/discovery/listening', 'listening', 'Listen together, in sync'],
    ['/discovery/queue', 'queue', 'A shared music queue'],
    ['/discovery/rooms', 'rooms', 'Music rooms for your friends, your team or the whole world'],
    ['/discovery/videos', 'videos', 'A video queue for everyone in the room'],
    ['/discovery/watching', 'watching', 'Watch videos together'],
    ['/discovery/apps', 'apps', 'Quib on your computer, phone and TV'],
  ];
  for (const [path, name, heading] of pages) {
    it(`${path} has its heading, its sections and ways into the app`, async () => {
      const { tab, context } = await shown(path, name);
      const read = await readPage(tab);
      assert.equal(read.heading, heading);
      assert.ok(read.links.some((href) => href.startsWith('/rooms/create')), `${path} links to room creation: ${read.links}`);
      assert.ok(read.links.includes('/rooms/explore') || read.links.includes('/rooms/explore?type=watch'), `${path} links to explore`);
      assert.ok(read.sections >= 3, `${path} has sections of its own`);
      assert.doesNotMatch(read.text, /not available yet|placeholder|lorem ipsum/i);
      await context.close();
    });
  }

  it('follows a page’s first way in to the room creation form', async () => {
    const { tab, context } = await shown('/discovery/watching', 'watching');
    await tab.getByRole('link', { name: 'Start a video room' }).click();
    await tab.waitForURL(`${ORIGIN}/rooms/create?type=watch`, { timeout: 10_000 });
    await context.close();
  });

  it('opens the question that the address names', async () => {
    const { tab, context } = await shown('/faq#cast', 'faq');
    assert.equal(await tab.locator('details#cast').getAttribute('open'), '');
    assert.equal(await tab.locator('details#votes').getAttribute('open'), null);
    await context.close();
  });

  it('lands moved feature addresses on their sections', async () => {
    for (const [from, to, anchor] of [
      ['/discover/tv?via=qr', '/discovery/apps?via=qr#tv-and-cast', 'tv-and-cast'],
      ['/discovery/parties', '/discovery/queue#party-requests', 'party-requests'],
    ]) {
      const { page: tab, context } = await openPage(stack().browser);
      await tab.goto(from);
      await tab.waitForURL(`${ORIGIN}${to}`, { timeout: 10_000 });
      await tab.locator(`section#${anchor} h2`).waitFor({ timeout: 10_000 });
      await context.close();
    }
  });
});

describe('the apps page', () => {
  it('shows the current desktop release, with the download for the visitor’s system first', async () => {
    await controlCall(stack().control, '/state/update', {
      manifest: {
        version: '0.3.1',
        pub_date: '2026-11-20T12:00:00Z',
        platforms: {
          'windows-x86_64': { url: 'https://downloads.test/quib-0.3.1.msi', signature: 's' },
          'linux-x86_64': { url: 'https://downloads.test/quib-0.3.1.run', signature: 's' },
        },
      },
    });
    const { tab, context } = await shown('/discovery/apps', 'apps');
    const card = tab.locator('[data-release="0.3.1"]');
    await card.waitFor({ timeout: 10_000 });
    assert.equal(await tab.locator('[data-system]').getAttribute('data-system'), 'linux');
    const own = card.getByRole('link', { name: 'Download for Linux' });
    assert.equal(await own.getAttribute('href'), 'https://downloads.test/quib-0.3.1.run');
    assert.equal(await card.getByRole('link', { name: 'Windows (x86_64)' }).getAttribute('href'), 'https://downloads.test/quib-0.3.1.msi');
    await card.getByText('Released November 20, 2026').waitFor();
    await context.close();
  });

  it('says so when no release was found', async () => {
    const { tab, context } = await shown('/discovery/apps', 'apps');
    await tab.locator('[data-release="none"]').getByText('No desktop release is available to download right now.', { exact: false }).waitFor({ timeout: 10_000 });
    assert.equal(await tab.locator('[data-download]').count(), 0);
    await context.close();
  });
});
