import type { NewPlaylistItem, ProviderItem, Source } from '../../shared/api/records';
import { safeProviderUrl, withinDomain as within } from '../players/providerLinks';

// The providers' own host names; each also stands for its subdomains.
const YOUTUBE_SITE = 'youtube.com';
const YOUTUBE_SHORT = 'youtu.be';
const YOUTUBE_EMBED = 'youtube-nocookie.com';
const SOUNDCLOUD_SITE = 'soundcloud.com';
const SOUNDCLOUD_SHORT = 'on.soundcloud.com';

const YOUTUBE_ID = /^[A-Za-z0-9_-]{11}$/;
const LIST_ID = /^[A-Za-z0-9_-]+$/;

export type ProviderLink = { provider: 'youtube'; sourceId: string } | { provider: 'soundcloud'; providerUrl: string };
export type ParsedLink = ({ kind: 'playlist' } | { kind: 'item' }) & ProviderLink;

interface Parts {
  url: URL;
  host: string;
  segments: string[];
}

function partsOf(text: string): Parts | null {
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return null;
  }
  return { url, host: url.hostname.toLowerCase(), segments: url.pathname.split('/').filter(Boolean) };
}

const bare = (url: URL) => `${url.protocol}//${url.host}${url.pathname}`;

function playlistOf({ url, host, segments }: Parts): ProviderLink | null {
  if (within(host, YOUTUBE_SITE) || within(host, YOUTUBE_SHORT)) {
    const list = url.searchParams.get('list');
    return list && LIST_ID.test(list) ? { provider: 'youtube', sourceId: list } : null;
  }
  if (within(host, SOUNDCLOUD_SITE)) {
    const short = within(host, SOUNDCLOUD_SHORT) && segments.length >= 1;
    if (short || (segments.length >= 3 && segments[1] === 'sets'))
      return { provider: 'soundcloud', providerUrl: bare(url) };
  }
  return null;
}

function itemOf({ url, host, segments }: Parts): ProviderLink | null {
  let id: string | null | undefined = null;
  if (within(host, YOUTUBE_SHORT)) id = segments[0];
  else if (within(host, YOUTUBE_SITE) || within(host, YOUTUBE_EMBED)) {
    if (segments[0] === 'watch') id = url.searchParams.get('v');
    else if (segments[0] === 'embed' || segments[0] === 'live' || segments[0] === 'shorts') id = segments[1];
  } else if (within(host, SOUNDCLOUD_SITE)) {
    if ((within(host, SOUNDCLOUD_SHORT) && segments.length >= 1) || segments.length >= 2)
      return { provider: 'soundcloud', providerUrl: bare(url) };
    return null;
  }
  return id && YOUTUBE_ID.test(id) ? { provider: 'youtube', sourceId: id } : null;
}

/**
 * What a pasted text links to. A playlist is tried first, so a watch link naming a list is a
 * playlist. A SoundCloud short link may stand for one item as well as a set: where playlists
 * cannot be imported it is taken as the item rather than refused.
 */
export function parseProviderLink(
  text: string,
  { playlistImport = true }: { playlistImport?: boolean } = {},
): ParsedLink | null {
  const parts = partsOf(text);
  if (!parts) return null;
  const playlist = playlistOf(parts);
  if (playlist && (playlistImport || !within(parts.host, SOUNDCLOUD_SHORT))) return { kind: 'playlist', ...playlist };
  const item = itemOf(parts);
  return item ? { kind: 'item', ...item } : playlist ? { kind: 'playlist', ...playlist } : null;
}

/** The provider's own page of a candidate, where there is a safe one. */
export function providerPageOf(candidate: Pick<ProviderItem, 'id' | 'source' | 'providerUrl'>): string | null {
  if (candidate.source === 'youtube') return `https://www.youtube.com/watch?v=${encodeURIComponent(candidate.id)}`;
  const safe = safeProviderUrl(candidate.providerUrl, 'soundcloud');
  return safe && (partsOf(safe)?.segments.length ?? 0) >= 2 ? safe : null;
}

const ISO_DURATION = /^P(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/;

/** Seconds of an ISO 8601 duration of days, hours, minutes and seconds; 0 for anything else. */
export function isoDurationSeconds(text: string | undefined): number {
  const match = text ? ISO_DURATION.exec(text) : null;
  if (!match || text === 'P' || text?.endsWith('T')) return 0;
  const [d, h, m, s] = match.slice(1).map((part) => Number(part ?? 0));
  const total = d! * 86_400 + h! * 3_600 + m! * 60 + s!;
  return Number.isSafeInteger(total) ? total : 0;
}

export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

export interface Candidate {
  id: string;
  source: Source;
  title: string;
  publisher: string;
  duration: number;
  providerUrl?: string;
  playbackRestriction?: ProviderItem['playbackRestriction'];
  thumbnailUrl: string;
}

export function candidateOf(item: ProviderItem): Candidate {
  const seconds = item.durationSeconds ?? isoDurationSeconds(item.duration);
  return {
    id: item.id,
    source: item.source,
    title: item.title,
    publisher: item.publisher || 'Unknown',
    duration: Number.isSafeInteger(seconds) && seconds >= 0 ? seconds : 0,
    ...(item.providerUrl && { providerUrl: item.providerUrl }),
    ...(item.playbackRestriction && { playbackRestriction: item.playbackRestriction }),
    thumbnailUrl: item.thumbnailUrl ?? '',
  };
}

export function newItemOf(candidate: Candidate): NewPlaylistItem {
  return {
    sourceType: candidate.source,
    sourceId: candidate.id,
    title: candidate.title,
    publisher: candidate.publisher,
    thumbnailUrl: candidate.thumbnailUrl,
    duration: candidate.duration,
    ...(candidate.providerUrl && { providerUrl: candidate.providerUrl }),
  };
}
