import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SERVICE_ORIGIN } from '../../shared/api/serviceAddresses';
import { clipboardFixture } from '../../test/clipboard';
import { byText, mountView } from '../../test/dom';
import SharePanel from './SharePanel';

const ROOM = { id: 'r1', name: 'Late Night', roomType: 'WATCH' };

function mount() {
  const onClose = vi.fn();
  const onPresent = vi.fn();
  const view = mountView(<SharePanel room={ROOM} onClose={onClose} onPresent={onPresent} />);
  return { ...view, onClose, onPresent };
}

function press(target: EventTarget, key: string) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  });
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

const fixture = clipboardFixture();
afterEach(() => {
  document.body.innerHTML = '';
});

describe('the share panel', () => {
  it('is a dialog named for the room, with the public link and its QR code', () => {
    const { container } = mount();
    const dialog = container.querySelector('[role="dialog"]')!;
    expect(dialog.getAttribute('aria-label')).toBe('Share Late Night');
    expect(container.querySelector<HTMLInputElement>('input[aria-label="Share link"]')!.value).toBe(
      `${SERVICE_ORIGIN}/r1`,
    );
    expect(container.querySelector('svg title')?.textContent).toBe('Join Late Night');
    expect(container.textContent).toContain('Point a camera at the code. It opens Late Night right where you are.');
    expect(container.textContent).toContain('Shows the video full screen with a QR code, for TVs and projectors.');
    expect(container.textContent).toContain('Cinema mode');
  });

  it.each([
    ['Escape on the page', 1, () => press(document.body, 'Escape')],
    ['Escape on a switch', 1, (c: HTMLElement) => press(c.querySelector('input[name="player"]')!, 'Escape')],
    [
      'Escape in the link field',
      0,
      (c: HTMLElement) => press(c.querySelector('input[aria-label="Share link"]')!, 'Escape'),
    ],
    ['Escape in the code field', 0, (c: HTMLElement) => press(c.querySelector('textarea')!, 'Escape')],
    ['another key', 0, (c: HTMLElement) => press(c, 'Enter')],
    [
      '"Close Share"',
      1,
      (c: HTMLElement) => act(() => c.querySelector<HTMLButtonElement>('button[aria-label="Close Share"]')!.click()),
    ],
    ['the backdrop', 1, (c: HTMLElement) => act(() => c.querySelector<HTMLElement>('[data-share-backdrop]')!.click())],
    [
      'a click inside the dialog',
      0,
      (c: HTMLElement) => act(() => c.querySelector<HTMLElement>('[role="dialog"]')!.click()),
    ],
  ])('%s closes it %i time(s)', (_name, times, act) => {
    const { container, onClose } = mount();
    act(container);
    expect(onClose).toHaveBeenCalledTimes(times);
  });

  it('stops listening once closed', () => {
    const { onClose, unmount } = mount();
    unmount();
    press(document.body, 'Escape');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('follows the switches in the code it copies', async () => {
    const { container } = mount();
    const code = () => container.querySelector('textarea')!.value;
    expect(code()).toContain('autoplay=false');
    expect(code()).toContain('loading="lazy"');
    const autoplay = container.querySelector<HTMLInputElement>('input[name="autoplay"]')!;
    act(() => autoplay.click());
    expect(code()).toContain('autoplay=true');
    expect(code()).toContain('loading="eager"');
    act(() => container.querySelector<HTMLInputElement>('input[name="player"]')!.click());
    expect(autoplay.disabled).toBe(true);
    expect(code()).toContain('player=false&amp;autoplay=false');

    act(() => byText(container, 'Copy Code', 'button').click());
    await settle();
    expect(fixture.writeText).toHaveBeenCalledWith(code());
    expect(fixture.toasts).toEqual([{ message: 'Embed code copied', type: 'success' }]);
  });

  it('copies the full link and starts the party view', async () => {
    const { container, onPresent } = mount();
    act(() => byText(container, 'Copy', 'button').click());
    await settle();
    expect(fixture.writeText).toHaveBeenCalledWith(`${SERVICE_ORIGIN}/r1`);
    expect(fixture.toasts.map((t) => t.message)).toEqual(['Link copied']);
    act(() => byText(container, 'Start', 'button').click());
    expect(onPresent).toHaveBeenCalledTimes(1);
  });
});
