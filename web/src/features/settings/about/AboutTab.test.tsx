import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { RouterProvider } from '../../../shared/router/components';
import { memoryHistory } from '../../../shared/router/history';
import { createRouter } from '../../../shared/router/router';
import { routes } from '../../../shell/routes/table';
import { byText, mountView } from '../../../test/dom';
import { jsonAnswer, serveFetch, type Answer } from '../../../test/service';
import { AboutTab } from './AboutTab';
import {
  installUpdateBridge,
  removeUpdateBridge,
  RUNNING_VERSION,
  type RecordingUpdateBridge,
} from '../../../test/recordingUpdateBridge';
import { SidebarUpdateEntry } from './SidebarUpdateEntry';

const ORIGIN = 'http://localhost:3018';
const REACTIONS_API = `/api/v1/changelogs/desktop/${RUNNING_VERSION}/reactions`;

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

async function until(check: () => boolean, what: string) {
  const end = Date.now() + 10_000;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await settle();
  }
}

let view: ReturnType<typeof mountView> | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  removeUpdateBridge();
});

async function mountAbout(
  answers: Record<string, Answer> = { [REACTIONS_API]: jsonAnswer({ selected: null, counts: {} }) },
) {
  const service = serveFetch(answers);
  const router = createRouter({ routes, history: memoryHistory(`${ORIGIN}/library`) });
  view = mountView(
    <RouterProvider router={router}>
      <AboutTab />
    </RouterProvider>,
  );
  await settle();
  return { container: view.container, service };
}

const updateButtonOf = (root: ParentNode) => root.querySelector<HTMLButtonElement>('#setting-about-updates button')!;
const panels = (root: ParentNode) =>
  [...root.querySelectorAll<HTMLDetailsElement>('details[data-release-notes]')].map((panel) => [
    panel.dataset.releaseNotes,
    panel.open,
  ]);

describe('the About tab', () => {
  let bridge: RecordingUpdateBridge;
  beforeEach(() => {
    bridge = installUpdateBridge();
  });

  it('shows the app, the running version and the fixed texts', async () => {
    const { container } = await mountAbout();
    const text = container.textContent ?? '';
    for (const expected of [
      'Quib',
      'A shared queue. A room for everyone.',
      'Quib Desktop · Version 0.1.28',
      'Quib checks for updates automatically. Updating downloads the signed release, installs it and restarts Quib.',
      'Every Quib Desktop release and what changed.',
      'Video search and playback in Music and Watch rooms.',
      'Tracks through SoundCloud’s official player in Music rooms.',
      'Quib is an independent app and is not endorsed by YouTube or SoundCloud.',
    ]) {
      expect(text).toContain(expected);
    }
    for (const id of [
      'setting-about-app',
      'setting-about-updates',
      'setting-about-help',
      'setting-report-issue',
      'setting-about-providers',
    ]) {
      expect(container.querySelector(`#${id}`), id).not.toBeNull();
    }
    const links = [...container.querySelectorAll('a')].map((link) => link.getAttribute('href'));
    expect(links.length).toBeGreaterThanOrEqual(7);
    for (const link of links) expect(link).toMatch(/^https:\/\//);
  });

  it('follows each pushed state: label, message, button, progress', async () => {
    const { container } = await mountAbout();
    expect(updateButtonOf(container).textContent).toBe('Check for Updates');
    expect(byText(container, 'Releases')).toBeTruthy();

    bridge.push({ status: 'checking', message: 'Checking for updates…' });
    expect(updateButtonOf(container)).toMatchObject({ textContent: 'Checking…', disabled: true });
    expect(container.textContent).toContain('Checking for updates…');

    bridge.push({ status: 'downloading', version: '0.1.29', progress: 42, message: 'Downloading Quib 0.1.29…' });
    expect(updateButtonOf(container)).toMatchObject({ textContent: 'Downloading…', disabled: true });
    expect(byText(container, 'Quib 0.1.29')).toBeTruthy();
    const bar = container.querySelector('[role="progressbar"]')!;
    expect(bar.getAttribute('aria-label')).toBe('Update download');
    expect(bar.getAttribute('aria-valuenow')).toBe('42');

    bridge.push({ status: 'downloading', version: '0.1.29', progress: null });
    expect(container.querySelector('[role="progressbar"]')!.hasAttribute('aria-valuenow')).toBe(false);

    bridge.push({ status: 'installing', version: '0.1.29', message: 'Installing and restarting…' });
    expect(updateButtonOf(container)).toMatchObject({ textContent: 'Restarting…', disabled: true });
    expect(container.querySelector('[role="progressbar"]')).toBeNull();
  });

  it('checks, or installs a found update, from the button', async () => {
    const { container } = await mountAbout();
    act(() => updateButtonOf(container).click());
    bridge.push({ status: 'available', version: '0.1.29', message: 'Quib 0.1.29 is available.' });
    expect(updateButtonOf(container).textContent).toBe('Update & Restart');
    act(() => updateButtonOf(container).click());
    bridge.push({ status: 'disabled' });
    act(() => updateButtonOf(container).click());
    expect(bridge.calls).toEqual(['checkUpdate', 'installUpdate']);
  });

  it('opens the found update’s notes, and the running version’s only when no found update has notes', async () => {
    const { container } = await mountAbout();
    expect(panels(container)).toEqual([[RUNNING_VERSION, true]]);
    bridge.push({ status: 'available', version: '0.1.29', notes: '### Fixes\n- Faster start' });
    expect(panels(container)).toEqual([
      ['0.1.29', true],
      [RUNNING_VERSION, false],
    ]);
    expect(byText(container, 'Quib Desktop 0.1.29')).toBeTruthy();
    bridge.push({ status: 'available', version: '0.1.29', notes: null });
    expect(panels(container)).toEqual([[RUNNING_VERSION, true]]);
  });

  it('shows notes as text, never as markup', async () => {
    const { container } = await mountAbout();
    bridge.push({ status: 'available', version: '0.1.29', notes: '<img src=x onerror="window.hit=1"> <b>bold</b>' });
    const panel = container.querySelector('details[data-release-notes="0.1.29"]')!;
    expect(panel.querySelector('img, b')).toBeNull();
    expect(panel.textContent).toContain('<img src=x onerror="window.hit=1"> <b>bold</b>');
    bridge.push({ status: 'available', version: '0.1.29', notes: '### Features\n- <i>New</i> tray' });
    expect(panel.querySelector('i')).toBeNull();
    expect(byText(panel, '<i>New</i> tray', 'li')).toBeTruthy();
  });

  it('reads the state again when it mounts', async () => {
    bridge.latest = {
      status: 'available',
      version: '0.1.29',
      notes: null,
      progress: null,
      message: 'Quib 0.1.29 is available.',
    };
    const { container } = await mountAbout();
    expect(updateButtonOf(container).textContent).toBe('Update & Restart');
    expect(container.textContent).toContain('Quib 0.1.29 is available.');
  });
});

describe('the About tab without the bridge', () => {
  it('shows no update views', async () => {
    removeUpdateBridge();
    const { container, service } = await mountAbout();
    expect(container.querySelector('#setting-about-updates')).toBeNull();
    expect(container.querySelector('details')).toBeNull();
    expect(container.textContent).toContain('A shared queue. A room for everyone.');
    expect(container.querySelector('#setting-about-providers')).not.toBeNull();
    expect(service.paths()).toEqual([]);
  });
});

describe('release reactions', () => {
  beforeEach(() => {
    installUpdateBridge();
  });

  const chips = (root: ParentNode) =>
    [...root.querySelectorAll<HTMLElement>('[data-reaction]')].map((chip) => chip.textContent);
  const addButton = (root: ParentNode) =>
    [...root.querySelectorAll('button')].find((button) => /reaction$/.test(button.textContent ?? ''))!;

  it('loads the running version’s reactions and shows them most first with the user’s own marked', async () => {
    const { container, service } = await mountAbout({
      [REACTIONS_API]: jsonAnswer({ selected: '🔥', counts: { '👍': 1, '🔥': 3, '🎉': 3 } }),
    });
    await until(() => chips(container).length === 3, 'the reactions');
    expect(chips(container)).toEqual(['🎉3', '🔥3✓', '👍1']);
    expect(addButton(container).textContent).toBe('Change reaction');
    expect(service.paths()).toContain(REACTIONS_API);
  });

  it.each([
    ['a failed answer', () => jsonAnswer({ error: 'down' }, 500), 'Couldn’t load reactions.'],
    [
      'a rate limit',
      () => new Response('{}', { status: 429, headers: { 'Retry-After': '90' } }),
      'Too many requests. Try again in 2 minutes.',
    ],
  ])('shows %s with Retry, and loads again from it', async (_, failed, text) => {
    let fail = true;
    const { container } = await mountAbout({
      [REACTIONS_API]: () => (fail ? failed() : jsonAnswer({ selected: null, counts: { '👍': 2 } })),
    });
    await until(() => container.querySelector('[role="alert"]') !== null, 'the failure');
    expect(container.querySelector('[role="alert"] span')!.textContent).toBe(text);
    expect(addButton(container).disabled).toBe(true);
    fail = false;
    act(() => byText(container, 'Retry', 'button').click());
    await until(() => chips(container).length === 1, 'the reactions');
    expect(container.querySelector('[role="alert"]')).toBeNull();
    expect(addButton(container)).toMatchObject({ textContent: 'Add reaction', disabled: false });
  });

  it('posts a chosen emoji from the picker, and keeps the counts when saving fails', async () => {
    const puts: unknown[] = [];
    let saveFails = false;
    const { container } = await mountAbout({
      [REACTIONS_API]: async (_url, init) => {
        if (init.method === 'PUT') {
          puts.push(JSON.parse(String(init.body)));
          if (saveFails) return jsonAnswer({ error: 'nope' }, 500);
          return jsonAnswer({ selected: '👍️', counts: { '👍️': 1 } });
        }
        return jsonAnswer({ selected: null, counts: { '🎉': 4 } });
      },
    });
    await until(() => chips(container).length === 1, 'the reactions');
    act(() => addButton(container).click());
    const search = document.querySelector<HTMLInputElement>('[data-emoji-picker] input')!;
    await until(() => document.querySelector('[data-emoji-picker] [data-index]') !== null, 'the emoji');
    act(() => {
      search.value = 'thumbs up';
      search.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => {
      search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    await until(() => puts.length === 1 && chips(container).join() === '👍️1✓', 'the saved reaction');
    expect(puts).toEqual([{ emoji: '👍️' }]);
    expect(document.querySelector('[data-emoji-picker]')).toBeNull();
    expect(document.activeElement).toBe(addButton(container));

    saveFails = true;
    act(() => addButton(container).click());
    await until(() => document.querySelector('[data-emoji-picker] [data-index]') !== null, 'the emoji');
    act(() => document.querySelector<HTMLButtonElement>('[data-emoji-picker] [aria-pressed="true"]')!.click());
    expect(puts).toHaveLength(1);
    act(() => addButton(container).click());
    await until(() => document.querySelector('[data-emoji-picker] [data-index]') !== null, 'the emoji');
    act(() => document.querySelector<HTMLButtonElement>('[data-emoji-picker] [data-index="0"]')!.click());
    await until(() => container.querySelector('[role="alert"]') !== null, 'the failure');
    expect(puts).toHaveLength(2);
    expect(container.querySelector('[role="alert"]')!.textContent).toBe('Couldn’t save your reaction.');
    expect(chips(container)).toEqual(['👍️1✓']);
  });
});

describe('the sidebar update entry', () => {
  it('shows a found update, its download and the restart, and installs on a click', async () => {
    const bridge = installUpdateBridge();
    view = mountView(<SidebarUpdateEntry />);
    expect(view.container.querySelector('button')).toBeNull();
    bridge.push({ status: 'downloading', version: '0.1.29', progress: 42 });
    const button = () => view!.container.querySelector('button')!;
    const lines = () => [...button().querySelectorAll('span span')].map((line) => line.textContent);
    expect(button().disabled).toBe(true);
    expect(lines()).toEqual(['Downloading Update…', 'Quib 0.1.29 · 42%']);
    bridge.push({ status: 'available', version: '0.1.29' });
    expect(button().disabled).toBe(false);
    expect(lines()).toEqual(['Update Available', 'Quib 0.1.29 · Click to update and restart']);
    act(() => button().click());
    expect(bridge.calls).toEqual(['installUpdate']);
    bridge.push({ status: 'installing', version: '0.1.29' });
    expect(button().disabled).toBe(true);
    expect(lines()).toEqual(['Restarting…']);
    bridge.push({ status: 'error' });
    expect(view.container.querySelector('button')).toBeNull();
  });
});
