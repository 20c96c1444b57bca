// The library's virtual list: rows far from the window are not rendered, except the focused one; the
// column heads stand over their cells.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { controlCall, openPage, sharedStack } from './harness.mjs';

const stack = sharedStack({ before, after, beforeEach });

/** Scrolls whatever holds the list (the shell's content pane, else the document). */
const scrollListBy = (tab, pixels) =>
  tab.evaluate((by) => {
    let node = document.querySelector('[role="table"][aria-label="Rooms"]');
    while (node && !(node.scrollHeight > node.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(node).overflowY))) node = node.parentElement;
    (node ?? document.scrollingElement).scrollBy(0, by);
  }, pixels);

const renderedNames = (tab) => tab.locator('[role="table"][aria-label="Rooms"] [data-row-id]').evaluateAll((rows) => rows.map((row) => row.dataset.rowId));

describe('library list', () => {
  it('keeps the focused row, and the keyboard focus, when it scrolls out of the rendered range', async () => {
    for (let i = 0; i < 40; i++) {
      const id = `lib-${String(i).padStart(2, '0')}`;
      await controlCall(stack().control, '/state/rooms', { id, name: `Library Room ${i}`, settings: { public: true } });
    }
    const { page: tab, context } = await openPage(stack().browser);
    await tab.setViewportSize({ width: 1280, height: 600 });
    await tab.goto('/library');
    await tab.waitForSelector('[data-row-id]', { timeout: 15_000 });
    const [first] = await renderedNames(tab);
    const link = tab.locator(`[data-row-id="${first}"] a`).first();
    await link.focus();
    await scrollListBy(tab, 5_000);
    await tab.waitForFunction((id) => {
      const rows = [...document.querySelectorAll('[role="table"][aria-label="Rooms"] [data-row-id]')].map((r) => r.dataset.rowId);
      return rows.length > 1 && rows[1] !== undefined && rows[1] > 'lib-20' && rows.includes(id);
    }, first, { timeout: 10_000 });
    const rendered = await renderedNames(tab);
    assert.equal(rendered[0], first, 'the focused row stays first');
    assert.ok(rendered.length < 40, `only rows near the window are rendered: ${rendered.length}`);
    assert.equal(await tab.evaluate(() => document.activeElement?.closest('[data-row-id]')?.getAttribute('data-row-id')), first);

    // Focus elsewhere lets the row go.
    await tab.locator('nav[aria-label="Library"] a').first().focus();
    await tab.waitForFunction((id) => !document.querySelector(`[data-row-id="${id}"]`), first, { timeout: 10_000 });
    await context.close();
  });

  it('puts each column head over its cells, on discover and on a saved tab', async () => {
    for (let i = 0; i < 3; i++) await controlCall(stack().control, '/state/rooms', { id: `cols-${i}`, name: `Column Room ${i}`, settings: { public: true } });
    const saved = [0, 1].map((i) => ({ id: `cols-${i}`, name: `Column Room ${i}`, roomType: 'MUSIC', visitedAt: Date.now() - i * 60_000, favourite: false, admin: false }));
    const { page: tab, context } = await openPage(stack().browser, { storage: { 'quib-room-library': JSON.stringify({ state: { rooms: saved }, version: 0 }) } });
    await tab.setViewportSize({ width: 1280, height: 800 });
    for (const address of ['/library', '/library?tab=recent']) {
      await tab.goto(address);
      await tab.waitForSelector('[role="table"] [data-row-id] [role="row"]', { timeout: 15_000 });
      // The heads and the first row's cells, left to right, without the actions column (its head is only for screen readers).
      const edges = await tab.evaluate(() => {
        const table = document.querySelector('[role="table"][aria-label="Rooms"]');
        const boxes = (row) => [...row.children].slice(0, -1).map((cell) => {
          const box = cell.getBoundingClientRect();
          return [Math.round(box.left), Math.round(box.right)];
        });
        return { heads: boxes(table.querySelector(':scope > [role="row"]')), cells: boxes(table.querySelector('[data-row-id] [role="row"]')) };
      });
      assert.ok(edges.heads.length >= 3, JSON.stringify(edges));
      assert.deepEqual(edges.heads, edges.cells, `${address}: the heads' left and right edges against the cells'`);
    }
    await context.close();
  });
});
