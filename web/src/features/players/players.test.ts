import { describe, expect, it } from 'vitest';
import type { PlaylistItem } from '../../shared/api/records';
import { itemRecord } from '../../test/service';
import { endSkipAt } from '../room/view/player/RoomPlayer';
import { leftRoomReport, nowPlayingReport } from '../playback/nowPlaying';
import { normaliseErrorCode } from './contract';
import {
  ANCHOR_MAX_SECONDS,
  ANCHOR_RATE,
  anchorLength,
  anchorWav,
  mirrorsDuration,
  positionState,
  SHORT_ANCHOR_BYTES,
} from './mediaSession';
import { soundCloudTrackUrl, soundCloudWidgetUrl, youtubeEmbedUrl } from './vendorScripts';

const item = (duration: number): PlaylistItem => ({ ...(itemRecord('a') as PlaylistItem), duration });

describe('host end-of-item skip', () => {
  it.each([
    { duration: 180, at: 179_250 },
    { duration: 0, at: null },
    { duration: -1, at: null },
  ])('duration $duration skips at $at', ({ duration, at }) => {
    expect(endSkipAt(item(duration))).toBe(at);
  });
});

describe('media session', () => {
  it.each([
    {
      name: 'a desktop page on Linux mirrors the duration',
      ua: 'Mozilla/5.0 (X11) QuibDesktop/0.1',
      seconds: 100,
      bytes: 800_000,
    },
    {
      name: 'an hour-long item is capped',
      ua: 'QuibDesktop/0.1 (X11)',
      seconds: 3_600,
      bytes: ANCHOR_MAX_SECONDS * ANCHOR_RATE,
    },
    { name: 'no duration', ua: 'QuibDesktop/0.1 (X11)', seconds: 0, bytes: SHORT_ANCHOR_BYTES },
    {
      name: 'Windows keeps the short anchor',
      ua: 'QuibDesktop/0.1 (Windows NT 10.0)',
      seconds: 100,
      bytes: SHORT_ANCHOR_BYTES,
    },
  ])('$name', ({ ua, seconds, bytes }) => {
    expect(anchorLength(seconds, mirrorsDuration(ua))).toBe(bytes);
  });

  it('writes a mono 8 kHz 8-bit WAV of silence', () => {
    const wav = anchorWav(16);
    const view = new DataView(wav.buffer);
    expect(String.fromCharCode(...wav.slice(0, 4))).toBe('RIFF');
    expect([
      view.getUint16(22, true),
      view.getUint32(24, true),
      view.getUint16(34, true),
      view.getUint32(40, true),
    ]).toEqual([1, 8_000, 8, 16]);
    expect([...wav.slice(44)].every((sample) => sample === 128)).toBe(true);
  });

  it('clears the position state of an item without a duration', () => {
    expect(positionState(item(0), 1_000)).toBeUndefined();
    expect(positionState(item(30), 45_000)).toEqual({ duration: 30, playbackRate: 1, position: 30 });
  });
});

describe('now-playing report', () => {
  it('has the twelve fields with finite numbers only', () => {
    const report = nowPlayingReport({
      room: { id: 'r', name: 'Room' },
      item: item(Number.NaN),
      positionMs: Number.POSITIVE_INFINITY,
      positionAt: 5,
      volume: 40,
      isPlaying: true,
      canPlay: true,
      canSkip: false,
    });
    expect(Object.keys(report)).toHaveLength(12);
    expect(report).toMatchObject({ durationMs: 0, positionMs: 0, positionAt: 5, title: 'Song a' });
    expect(leftRoomReport(9)).toEqual({
      roomId: null,
      roomName: null,
      title: null,
      publisher: null,
      thumbnailUrl: null,
      durationMs: 0,
      positionMs: 0,
      positionAt: 9,
      volume: 0,
      isPlaying: false,
      canPlay: false,
      canSkip: false,
    });
  });
});

describe('provider addresses and codes', () => {
  it('encodes ids and urls', () => {
    expect(youtubeEmbedUrl('a/b?c', { rel: 0 })).toBe('https://www.youtube-nocookie.com/embed/a%2Fb%3Fc?rel=0');
    expect(soundCloudTrackUrl({ sourceId: 'soundcloud:tracks:soundcloud:tracks:12&x' })).toBe(
      'https://api.soundcloud.com/tracks/12%26x',
    );
    expect(soundCloudWidgetUrl('https://soundcloud.com/a b', { visual: false })).toBe(
      'https://w.soundcloud.com/player/?url=https%3A%2F%2Fsoundcloud.com%2Fa+b&visual=false',
    );
  });

  it.each([
    { value: 150, code: '150' },
    { value: 'x'.repeat(129), code: 'youtube_error' },
    { value: { data: 2 }, code: '2' },
    { value: { code: 'blocked' }, code: 'blocked' },
    { value: Number.NaN, code: 'youtube_error' },
  ])('normalises $value', ({ value, code }) => {
    expect(normaliseErrorCode(value, 'youtube_error')).toBe(code);
  });
});
