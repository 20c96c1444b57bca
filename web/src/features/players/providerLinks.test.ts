import { describe, expect, it } from 'vitest';
import { providerLinkOf, safeProviderUrl } from './providerLinks';

describe('provider links', () => {
  it.each([
    { text: 'https://www.youtube.com/watch?v=abcdefghijk', url: 'https://www.youtube.com/watch?v=abcdefghijk' },
    { text: 'https://youtu.be/abcdefghijk', url: 'https://youtu.be/abcdefghijk' },
    { text: 'https://music.youtube.com/watch?v=abcdefghijk', url: 'https://music.youtube.com/watch?v=abcdefghijk' },
    { text: '  https://SoundCloud.com/artist/track  ', url: 'https://soundcloud.com/artist/track' },
    { text: 'https://on.soundcloud.com/AbCd', url: 'https://on.soundcloud.com/AbCd' },
    { text: 'javascript:alert(1)', url: null },
    { text: 'JavaScript://youtube.com/%0Aalert(1)', url: null },
    { text: 'data:text/html,<script>alert(1)</script>', url: null },
    { text: 'http://www.youtube.com/watch?v=abcdefghijk', url: null },
    { text: 'https://example.com/watch?v=abcdefghijk', url: null },
    { text: 'https://youtube.com.evil.example/watch', url: null },
    { text: 'https://evilyoutube.com/watch', url: null },
    { text: 'https://evil.example/?u=https://soundcloud.com/a/b', url: null },
    { text: 'https://youtube.com@evil.example/', url: null },
    { text: 'https://user:secret@soundcloud.com/a/b', url: null },
    { text: 'https://soundcloud.com:8443/a/b', url: null },
    { text: '/relative/path', url: null },
    { text: '', url: null },
  ])('$text → $url', ({ text, url }) => {
    expect(safeProviderUrl(text)).toBe(url);
  });

  it('takes only the named provider’s hosts when one is named', () => {
    expect(safeProviderUrl('https://soundcloud.com/a/b', 'youtube')).toBeNull();
    expect(safeProviderUrl('https://soundcloud.com/a/b', 'soundcloud')).toBe('https://soundcloud.com/a/b');
  });

  it.each([
    {
      name: 'a safe own link',
      item: { sourceType: 'soundcloud', sourceId: '1', providerUrl: 'https://soundcloud.com/a/b' },
      link: { url: 'https://soundcloud.com/a/b', name: 'SoundCloud' },
    },
    {
      name: 'a YouTube video without a link',
      item: { sourceType: 'youtube', sourceId: 'abcdefghijk' },
      link: { url: 'https://www.youtube.com/watch?v=abcdefghijk', name: 'YouTube' },
    },
    {
      name: 'a script link falls back to the watch page',
      item: { sourceType: 'youtube', sourceId: 'abcdefghijk', providerUrl: 'javascript:alert(1)' },
      link: { url: 'https://www.youtube.com/watch?v=abcdefghijk', name: 'YouTube' },
    },
    {
      name: 'another provider’s host',
      item: { sourceType: 'youtube', sourceId: 'bad id', providerUrl: 'https://soundcloud.com/a/b' },
      link: null,
    },
    {
      name: 'a SoundCloud address as its id',
      item: { sourceType: 'soundcloud', sourceId: 'https://soundcloud.com/a/b' },
      link: { url: 'https://soundcloud.com/a/b', name: 'SoundCloud' },
    },
    {
      name: 'a SoundCloud track id',
      item: { sourceType: 'soundcloud', sourceId: 'soundcloud:tracks:123' },
      link: null,
    },
    {
      name: 'a SoundCloud item with a script link',
      item: { sourceType: 'soundcloud', sourceId: '1', providerUrl: 'javascript:alert(1)' },
      link: null,
    },
  ] as const)('$name', ({ item, link }) => {
    expect(providerLinkOf(item)).toEqual(link);
  });
});
