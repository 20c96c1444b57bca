// The room's add panel against the stand-in service: links, searches and adding.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });

const apiTargets = async () => (await controlCall(stack().control, '/log')).requests.map((r) => `${r.method} ${r.target}`).filter((t) => t.includes(' /api/'));

async function openPanel(id) {
  await controlCall(stack().control, '/state/rooms', { id, name: `Room ${id}` });
  const opened = await openPage(stack().browser);
  await opened.page.goto(`/${id}/add`);
  await opened.page.getByRole('dialog', { name: 'Add to queue' }).waitFor({ timeout: 15_000 });
  return opened;
}

describe('the add panel', () => {
  it('looks up a shorts link, shows it ready to add and adds it', async () => {
    const { page, context } = await openPanel('add-link');
    await page.getByLabel('Search YouTube').fill('https://www.youtube.com/shorts/abcdefghijk');
    await page.getByRole('button', { name: 'Search' }).click();
    const ready = page.getByRole('region', { name: 'Ready to add' });
    await ready.waitFor({ timeout: 10_000 });
    await ready.getByRole('button', { name: 'Add to Queue' }).click();
    await page.getByText('Added to Queue!').first().waitFor({ timeout: 10_000 });
    await ready.getByRole('button', { name: 'Added to Queue' }).waitFor();
    const targets = await apiTargets();
    assert.ok(targets.includes('GET /api/v2/youtube/videos/abcdefghijk'), targets.join('\n'));
    assert.equal(targets.filter((t) => t === 'POST /api/v3/rooms/add-link/items').length, 1);
    await context.close();
  });

  it('asks for three characters before searching, and shows 25 of 40 results with the rest behind a button', async () => {
    const items = Array.from({ length: 40 }, (_, n) => ({
      id: `lofi${String(n).padStart(7, '0')}`,
      source: 'youtube',
      title: `Lofi take ${n}`,
      publisher: 'Beats',
      thumbnailUrl: '',
      durationSeconds: 200,
    }));
    await controlCall(stack().control, '/state/catalogue', { items });
    const { page, context } = await openPanel('add-search');
    const field = page.getByLabel('Search YouTube');
    await field.fill('ab');
    await field.press('Enter');
    await page.getByText('Enter at least 3 characters to search.').waitFor({ timeout: 5_000 });
    assert.equal((await apiTargets()).filter((t) => t.includes('/search/')).length, 0);

    await field.fill('lofi');
    await field.press('Enter');
    const results = page.getByRole('region', { name: 'YouTube results' });
    await results.waitFor({ timeout: 10_000 });
    assert.equal(await results.getByRole('listitem').count(), 25);
    await results.getByRole('button', { name: 'Show More Results (15 remaining)' }).click();
    assert.equal(await results.getByRole('listitem').count(), 40);
    await context.close();
  });
});
