import { describe, expect, it } from 'vitest';
import { candidateOf, formatDuration, isoDurationSeconds, newItemOf, parseProviderLink, providerPageOf } from './links';

const ID = 'dQw4w9WgXcQ';

describe('parseProviderLink', () => {
  it.each([
    ['a watch link', `https://www.youtube.com/watch?v=${ID}`, { kind: 'item', provider: 'youtube', sourceId: ID }],
    [
      'a shorts link',
      `https://youtube.com/shorts/${ID}?feature=share`,
      { kind: 'item', provider: 'youtube', sourceId: ID },
    ],
    ['a shorts link with a 10-character id', 'https://youtube.com/shorts/dQw4w9WgXc', null],
    ['a short link', `  https://youtu.be/${ID}  `, { kind: 'item', provider: 'youtube', sourceId: ID }],
    ['a host in capitals', `https://M.YOUTUBE.COM/live/${ID}`, { kind: 'item', provider: 'youtube', sourceId: ID }],
    [
      'an embed link',
      `https://www.youtube-nocookie.com/embed/${ID}`,
      { kind: 'item', provider: 'youtube', sourceId: ID },
    ],
    [
      'a list on the embed host is no playlist',
      `https://www.youtube-nocookie.com/embed/${ID}?list=PL1`,
      { kind: 'item', provider: 'youtube', sourceId: ID },
    ],
    [
      'a watch link with a list',
      `https://www.youtube.com/watch?v=${ID}&list=PLx_y-1`,
      { kind: 'playlist', provider: 'youtube', sourceId: 'PLx_y-1' },
    ],
    ['a list with other characters', 'https://www.youtube.com/playlist?list=PL%20x', null],
    ['a look-alike host', `https://notyoutube.com/watch?v=${ID}`, null],
    ['a path of an unknown kind', `https://www.youtube.com/channel/${ID}`, null],
    ['text', 'lofi beats', null],
    [
      'a SoundCloud track',
      'https://soundcloud.com/artist/track?si=1#t=2',
      { kind: 'item', provider: 'soundcloud', providerUrl: 'https://soundcloud.com/artist/track' },
    ],
    [
      'a SoundCloud set',
      'https://m.soundcloud.com/artist/sets/mix',
      { kind: 'playlist', provider: 'soundcloud', providerUrl: 'https://m.soundcloud.com/artist/sets/mix' },
    ],
    ['a SoundCloud profile', 'https://soundcloud.com/artist', null],
    [
      'a SoundCloud short link',
      'https://on.soundcloud.com/AbC',
      { kind: 'playlist', provider: 'soundcloud', providerUrl: 'https://on.soundcloud.com/AbC' },
    ],
    [
      'SoundCloud credentials are dropped',
      'https://u:p@soundcloud.com/a/b',
      { kind: 'item', provider: 'soundcloud', providerUrl: 'https://soundcloud.com/a/b' },
    ],
  ])('%s', (_, text, parsed) => expect(parseProviderLink(text)).toEqual(parsed));

  it.each([
    [
      'a SoundCloud short link is the item',
      'https://on.soundcloud.com/AbC',
      { kind: 'item', provider: 'soundcloud', providerUrl: 'https://on.soundcloud.com/AbC' },
    ],
    [
      'a set stays a playlist',
      'https://soundcloud.com/a/sets/b',
      { kind: 'playlist', provider: 'soundcloud', providerUrl: 'https://soundcloud.com/a/sets/b' },
    ],
    [
      'a watch link with a list stays a playlist',
      `https://www.youtube.com/watch?v=${ID}&list=PL1`,
      { kind: 'playlist', provider: 'youtube', sourceId: 'PL1' },
    ],
  ])('without playlist import: %s', (_, text, parsed) =>
    expect(parseProviderLink(text, { playlistImport: false })).toEqual(parsed),
  );
});

describe('providerPageOf', () => {
  it.each([
    [{ id: ID, source: 'youtube' as const }, `https://www.youtube.com/watch?v=${ID}`],
    [
      { id: '1', source: 'soundcloud' as const, providerUrl: 'https://soundcloud.com/a/b' },
      'https://soundcloud.com/a/b',
    ],
    [{ id: '1', source: 'soundcloud' as const, providerUrl: 'http://soundcloud.com/a/b' }, null],
    [{ id: '1', source: 'soundcloud' as const, providerUrl: 'https://u:p@soundcloud.com/a/b' }, null],
    [{ id: '1', source: 'soundcloud' as const, providerUrl: 'https://soundcloud.com/a' }, null],
    [{ id: '1', source: 'soundcloud' as const, providerUrl: 'https://evil.example/a/b' }, null],
    [{ id: '1', source: 'soundcloud' as const }, null],
  ])('%j → %s', (candidate, page) => expect(providerPageOf(candidate)).toBe(page));
});

describe('durations', () => {
  it.each([
    ['PT3M33S', 213],
    ['PT1H', 3600],
    ['P1DT2S', 86402],
    ['PT', 0],
    ['P', 0],
    ['3:33', 0],
    [undefined, 0],
    [`PT${'9'.repeat(20)}S`, 0],
  ])('%s → %i seconds', (text, seconds) => expect(isoDurationSeconds(text)).toBe(seconds));
  it.each([
    [0, '0:00'],
    [213, '3:33'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
  ])('%i shows as %s', (seconds, text) => expect(formatDuration(seconds)).toBe(text));
});

describe('candidates', () => {
  it('becomes a new queue item, with the provider address only when there is one', () => {
    const candidate = candidateOf({ id: ID, source: 'youtube', title: 'T', thumbnailUrl: '', duration: 'PT1M' });
    expect(candidate.publisher).toBe('Unknown');
    expect(newItemOf(candidate)).toEqual({
      sourceType: 'youtube',
      sourceId: ID,
      title: 'T',
      publisher: 'Unknown',
      thumbnailUrl: '',
      duration: 60,
    });
    const sc = candidateOf({
      id: '9',
      source: 'soundcloud',
      title: 'S',
      thumbnailUrl: 't',
      durationSeconds: 12,
      providerUrl: 'https://soundcloud.com/a/b',
    });
    expect(newItemOf(sc)).toMatchObject({ duration: 12, providerUrl: 'https://soundcloud.com/a/b' });
  });
});
