import { afterEach, describe, expect, it, vi } from 'vitest';
import { SERVICE_ORIGIN } from '../../shared/api/serviceAddresses';
import type { MenuItem } from '../../shared/desktop/nativeMenu';
import { clipboardFixture, stubClipboard } from '../../test/clipboard';
import { installDesktop, removeDesktop } from '../../test/desktop';
import { DEFAULT_EMBED_OPTIONS, embedAddress, embedCode, type EmbedOptions } from './embed';
import { publicLink, roomShareLink } from './shareLink';
import { openShareMenu } from './shareMenu';

const LOCAL = 'http://localhost:3018/r1';

describe('public links', () => {
  it.each([
    [
      'the local origin, with query and fragment',
      'http://localhost:3018/r1/share?view=party#x',
      `${SERVICE_ORIGIN}/r1/share?view=party#x`,
    ],
    ['the loopback address', 'http://127.0.0.1:3018/r1', `${SERVICE_ORIGIN}/r1`],
    ['a path of this page', '/r2?a=1', `${SERVICE_ORIGIN}/r2?a=1`],
    ['another site, kept', 'https://example.org/localhost:3018/r1', 'https://example.org/localhost:3018/r1'],
    ['the service itself, kept', `${SERVICE_ORIGIN}/r1`, `${SERVICE_ORIGIN}/r1`],
  ])('%s', (_name, link, expected) => {
    expect(publicLink(link, LOCAL)).toBe(expected);
  });

  it('names a room by its encoded id', () => {
    expect(roomShareLink('a b/c', LOCAL)).toBe(`${SERVICE_ORIGIN}/a%20b%2Fc`);
  });
});

describe('the share menu', () => {
  const fixture = clipboardFixture();
  let menu: ReturnType<typeof vi.fn>;
  afterEach(() => {
    removeDesktop();
  });
  const answer = (id: string | null) => {
    const spy = vi.fn<(items: MenuItem[], at: unknown) => Promise<string | null>>(() => Promise.resolve(id));
    menu = spy;
    installDesktop({ menu: spy });
  };

  it('shows the public link in its share entry, then the caller items', async () => {
    answer(null);
    const extra: MenuItem[] = [{ type: 'separator' }, { id: 'page', label: 'QR Code & Embed…' }];
    await expect(openShareMenu('http://localhost:3018/r1?x=1#y', { x: 1, y: 2 }, extra)).resolves.toBeNull();
    expect(menu).toHaveBeenCalledWith(
      [
        { id: 'copy', label: 'Copy Link', accelerator: 'Shift+CmdOrCtrl+C' },
        { type: 'share', id: 'share', label: 'Share', url: `${SERVICE_ORIGIN}/r1?x=1#y` },
        ...extra,
      ],
      { x: 1, y: 2 },
    );
    expect(fixture.writeText).not.toHaveBeenCalled();
    expect(fixture.toasts).toEqual([]);
  });

  it.each([
    ['the copy succeeds', () => Promise.resolve(), { message: 'Link copied', type: 'success' }],
    [
      'the clipboard refuses',
      () => Promise.reject(new Error('NotAllowedError')),
      { message: 'Could not copy. Try again.', type: 'error' },
    ],
  ])('"Copy Link" copies the public link and says so when %s', async (_name, write, toast) => {
    answer('copy');
    fixture.writeText.mockImplementation(write);
    await expect(openShareMenu('http://localhost:3018/r1', null)).resolves.toBe('copy');
    expect(fixture.writeText).toHaveBeenCalledWith(`${SERVICE_ORIGIN}/r1`);
    expect(fixture.toasts).toEqual([toast]);
  });

  it('says the copy failed when the page has no clipboard', async () => {
    answer('copy');
    stubClipboard(false);
    await openShareMenu(LOCAL, null);
    expect(fixture.toasts.map((t) => t.message)).toEqual(['Could not copy. Try again.']);
  });

  it('hands other choices back to the caller untouched', async () => {
    answer('party');
    await expect(openShareMenu(LOCAL, null)).resolves.toBe('party');
    expect(fixture.writeText).not.toHaveBeenCalled();
  });
});

describe('the embed code', () => {
  const LINK = 'https://quib.app/r1';
  const options = (patch: Partial<EmbedOptions>): EmbedOptions => ({ ...DEFAULT_EMBED_OPTIONS, ...patch });

  it.each<[string, Partial<EmbedOptions>, string]>([
    ['the defaults', {}, 'player=true&autoplay=false&playlist=true&skip=true&vote=true&theme=auto'],
    [
      'autoplay with the player',
      { autoplay: true },
      'player=true&autoplay=true&playlist=true&skip=true&vote=true&theme=auto',
    ],
    [
      'autoplay without the player',
      { player: false, autoplay: true },
      'player=false&autoplay=false&playlist=true&skip=true&vote=true&theme=auto',
    ],
    [
      'everything off, dark',
      { playlist: false, skip: false, vote: false, theme: 'dark' },
      'player=true&autoplay=false&playlist=false&skip=false&vote=false&theme=dark',
    ],
    ['light', { theme: 'light' }, 'player=true&autoplay=false&playlist=true&skip=true&vote=true&theme=light'],
  ])('addresses the room with %s', (_name, patch, query) => {
    expect(embedAddress(`${LINK}?ignored=1#x`, '/embed', 'r1', options(patch))).toBe(
      `https://quib.app/embed/r1?${query}`,
    );
  });

  it('writes one iframe with the fixed attributes', () => {
    const address = embedAddress(LINK, '/embed', 'r1', DEFAULT_EMBED_OPTIONS);
    expect(embedCode(address, 'r1', DEFAULT_EMBED_OPTIONS)).toBe(
      '<iframe src="https://quib.app/embed/r1?player=true&amp;autoplay=false&amp;playlist=true&amp;skip=true&amp;vote=true&amp;theme=auto"' +
        ' title="Quib room r1" width="100%" height="480" loading="lazy" frameborder="0" allow="autoplay; encrypted-media"' +
        ' referrerpolicy="strict-origin-when-cross-origin"></iframe>',
    );
  });

  it.each<[Partial<EmbedOptions>, string]>([
    [{ autoplay: true }, 'eager'],
    [{ autoplay: false }, 'lazy'],
    [{ player: false, autoplay: true }, 'lazy'],
  ])('loads eagerly only when it autoplays (%o)', (patch, loading) => {
    expect(embedCode('https://quib.app/embed/r1', 'r1', options(patch))).toContain(` loading="${loading}" `);
  });

  it('keeps a hostile room id inside its attributes', () => {
    const id = `x" onload="alert(1)'><script>alert(2)</script>&`;
    const code = embedCode(embedAddress(LINK, '/embed', id, DEFAULT_EMBED_OPTIONS), id, DEFAULT_EMBED_OPTIONS);
    const frame = new DOMParser().parseFromString(code, 'text/html').body;
    expect(frame.children).toHaveLength(1);
    const iframe = frame.querySelector('iframe')!;
    expect(iframe.getAttributeNames()).toEqual([
      'src',
      'title',
      'width',
      'height',
      'loading',
      'frameborder',
      'allow',
      'referrerpolicy',
    ]);
    expect(iframe.getAttribute('title')).toBe(`Quib room ${id}`);
    expect(new URL(iframe.getAttribute('src')!).pathname).toBe(`/embed/${encodeURIComponent(id)}`);
    expect(code).not.toMatch(/<script|onload="/);
  });
});
