import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mountView } from '../../test/dom';
import { useArtworkTint } from './useArtworkTint';

function Tint({ enabled, url }: { enabled: boolean; url: string | null }) {
  useArtworkTint(enabled, url);
  return null;
}

/** Artwork that loads at once as one solid colour. */
class SolidArtwork {
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  crossOrigin = '';
  set src(_url: string) {
    queueMicrotask(() => this.onload?.());
  }
}

const html = document.documentElement;
const tint = () => [html.getAttribute('data-artwork-palette'), html.style.getPropertyValue('--cover-hue') || null];

let unmount = () => {};
beforeEach(() => {
  vi.stubGlobal('Image', SolidArtwork);
  const pixels = new Uint8ClampedArray(32 * 32 * 4);
  for (let i = 0; i < pixels.length; i += 4) pixels.set([40, 200, 40, 255], i);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
    drawImage: () => undefined,
    getImageData: () => ({ data: pixels }),
  } as never);
});
afterEach(() => {
  unmount();
  vi.unstubAllGlobals();
});

describe('useArtworkTint', () => {
  it('tints after the artwork while on, and removes the tint when switched off', async () => {
    const view = mountView(<Tint enabled url="https://i.example/a.jpg" />);
    unmount = view.unmount;
    await act(async () => undefined);
    expect(tint()).toEqual(['120', '120']);
    act(() => view.rerender(<Tint enabled={false} url="https://i.example/a.jpg" />));
    await act(async () => undefined);
    expect(tint()).toEqual([null, null]);
  });
});
