import { render } from 'preact';
import { afterEach, expect, it, onTestFinished, vi } from 'vitest';
import { preloadRootView, rootModule } from '../frame/RootView';
import { routes } from '../routes/table';
import { serveFetch } from '../../test/service';
import { boot } from './boot';

// A file of its own: the frame's first render in this module graph is the page's first render.
const root = document.createElement('div');
afterEach(() => render(null, root));

it("mounts the main window's frame, and with it the title bar that shows the window, in the first render", async () => {
  document.documentElement.dataset.shell = 'desktop';
  root.id = 'root';
  document.body.replaceChildren(root);
  history.replaceState(null, '', '/library');
  serveFetch({});
  const added: Element[] = [];
  const watch = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes)
        if (node instanceof Element && !node.hasAttribute('aria-live')) added.push(node);
    }
  });
  watch.observe(root, { childList: true });
  onTestFinished(() => watch.disconnect());
  // As the entry module does before it boots.
  await preloadRootView();
  await boot({ routes, rootModule });
  await vi.waitFor(() => expect(root.querySelector('[data-shell-frame="desktop"]')).not.toBeNull());
  // Beside the toast list, the first commit is the frame itself, not a spinner it replaces later.
  expect(added.map((node) => node.getAttribute('data-shell-frame') ?? node.outerHTML.slice(0, 80))).toEqual([
    'desktop',
  ]);
});
