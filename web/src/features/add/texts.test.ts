import { describe, expect, it } from 'vitest';
import { addedToast, aiFillBlocked, playlistFooter, queuedText, roomSources, type AiFillState } from './texts';

describe('roomSources', () => {
  it.each([
    [
      'a music room without a list',
      ['youtube', 'soundcloud'],
      { roomType: 'MUSIC' },
      { available: ['youtube', 'soundcloud'], enabled: ['youtube', 'soundcloud'], disabled: [] },
    ],
    [
      'a watch room',
      ['youtube', 'soundcloud'],
      { roomType: 'WATCH' },
      { available: ['youtube'], enabled: ['youtube'], disabled: [] },
    ],
    [
      'a room that turned one off',
      ['soundcloud', 'youtube'],
      { roomType: 'MUSIC', settings: { enabledSources: ['soundcloud'] } },
      { available: ['youtube', 'soundcloud'], enabled: ['soundcloud'], disabled: ['youtube'] },
    ],
    [
      'a provider the service lacks',
      ['youtube'],
      { roomType: 'MUSIC', settings: { enabledSources: ['soundcloud'] } },
      { available: ['youtube'], enabled: [], disabled: ['youtube'] },
    ],
  ] as const)('%s', (_, providers, room, sources) => expect(roomSources(providers, room as never)).toEqual(sources));
});

describe('texts', () => {
  it.each([
    [1, false, 'Queued 1 song'],
    [1, true, 'Queued 1 video'],
    [12, false, 'Queued 12 songs'],
    [1200, true, 'Queued 1,200 videos'],
  ])('queued %i (watch %s)', (count, watch, text) => expect(queuedText(count, watch)).toBe(text));

  it.each([
    ['added', false, { text: 'Added to Queue!', type: 'success' }],
    ['duplicate_voted', true, { text: 'Already queued, voted on video', type: 'success' }],
    ['duplicate_already_voted', false, { text: 'Already queued, vote already counted', type: 'info' }],
  ] as const)('outcome %s', (outcome, watch, toast) => expect(addedToast(outcome, watch)).toEqual(toast));

  it('sums up a playlist', () => {
    const playlist = {
      id: 'p',
      source: 'youtube' as const,
      items: [],
      truncated: true,
      skippedEmbeddingCount: 2,
      skippedMadeForKidsCount: 0,
      skippedRoomTypeCount: 1,
    };
    expect(playlistFooter(playlist, false)).toBe(
      '0 songs found · 2 skipped (embedding disabled) · 1 skipped (not music) · Only the first 5,000 entries are checked',
    );
  });
});

describe('aiFillBlocked', () => {
  const open: AiFillState = {
    enabled: 1,
    hasPassword: false,
    isAdmin: false,
    queueSize: 0,
    maxExisting: 20,
    generating: false,
    generationCount: 0,
    maxDaily: 3,
    watch: false,
  };
  it.each([
    ['nothing in the way', {}, null],
    ['no source', { enabled: 0, generating: true }, 'Enable a source in Room Settings before filling the queue.'],
    ['a password and no admin', { hasPassword: true }, 'Log in as room admin to fill this playlist.'],
    ['a password and an admin', { hasPassword: true, isAdmin: true }, null],
    ['a full queue', { queueSize: 21, watch: true }, 'AI fill is unavailable when the room has 21 videos or more.'],
    ['a queue one below the limit', { queueSize: 20 }, null],
    ['a running generation', { generating: true }, 'A playlist is already being generated.'],
    ['the daily limit', { generationCount: 3 }, 'This room has used its 3 playlist generations for the day.'],
  ])('%s', (_, patch, text) => expect(aiFillBlocked({ ...open, ...patch })?.text ?? null).toBe(text));
});
