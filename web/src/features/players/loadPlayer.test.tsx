import { describe, expect, it } from 'vitest';
import { mountView } from '../../test/dom';
import { loadPlayerModule } from './loadPlayer';

function Player() {
  return <p>the player</p>;
}

describe('provider player modules', () => {
  it.each([
    {
      source: 'youtube',
      load: () => Promise.resolve({ VideoPlayer: Player }),
      name: 'VideoPlayer',
      text: 'the player',
    },
    { source: 'youtube', load: () => Promise.resolve({}), name: 'VideoPlayer', text: 'Video player unavailable' },
    {
      source: 'youtube',
      load: () => Promise.reject(new Error('chunk')),
      name: 'VideoPlayer',
      text: 'Failed to load video player',
    },
    {
      source: 'soundcloud',
      load: () => Promise.resolve({ SoundCloudPlayer: 'not a player' }),
      name: 'SoundCloudPlayer',
      text: 'SoundCloud player unavailable',
    },
    {
      source: 'soundcloud',
      load: () => Promise.reject(new Error('chunk')),
      name: 'SoundCloudPlayer',
      text: 'Failed to load SoundCloud player',
    },
  ] as const)('$source, $text', async ({ source, load, name, text }) => {
    const { default: Shown } = await loadPlayerModule(source, load, name);
    const view = mountView(<Shown allowUnmutedAutoplay autoplayOnly isVisible volume={50} />);
    expect(view.text()).toBe(text);
    view.unmount();
  });
});
