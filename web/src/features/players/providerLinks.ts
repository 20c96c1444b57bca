import type { Source } from '../../shared/api/records';

/**
 * The providers' own hosts; each also stands for its subdomains. A link shown as "Open in …" or
 * opened from a menu runs in a page that holds the desktop bridge, so only an https address on one
 * of these hosts is ever used: a `javascript:` or look-alike address is dropped.
 */
const PROVIDER_HOSTS: Readonly<Record<Source, readonly string[]>> = {
  youtube: ['youtube.com', 'youtu.be', 'youtube-nocookie.com'],
  soundcloud: ['soundcloud.com'],
};

export const PROVIDER_NAMES: Readonly<Record<Source, string>> = { youtube: 'YouTube', soundcloud: 'SoundCloud' };

const YOUTUBE_VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;

/** Whether a lower-case host name is one of the domain's hosts: the domain or a subdomain of it. */
export const withinDomain = (host: string, domain: string) => host === domain || host.endsWith(`.${domain}`);

/** The provider whose host an address is on, when it is one. */
function providerOfHost(host: string): Source | null {
  for (const source of Object.keys(PROVIDER_HOSTS) as Source[]) {
    if (PROVIDER_HOSTS[source].some((domain) => withinDomain(host, domain))) return source;
  }
  return null;
}

/**
 * The address, normalised, when it is an https link on a provider host (the given provider's, when
 * one is given) with no user name, password or port of its own; otherwise null.
 */
export function safeProviderUrl(text: string | null | undefined, provider?: Source): string | null {
  if (typeof text !== 'string' || text.trim() === '') return null;
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' || url.username || url.password || url.port) return null;
  const source = providerOfHost(url.hostname.toLowerCase());
  if (!source || (provider && source !== provider)) return null;
  return url.href;
}

export interface ProviderLink {
  url: string;
  /** "YouTube" or "SoundCloud", for "Open in …" and "Copy … Link". */
  name: string;
}

/**
 * The provider's page of a queue item: its own `providerUrl` when that is safe for its provider,
 * else a YouTube video's watch page; none otherwise.
 */
export function providerLinkOf(item: {
  sourceType: Source;
  sourceId: string;
  providerUrl?: string | undefined;
}): ProviderLink | null {
  const name = PROVIDER_NAMES[item.sourceType];
  const own = safeProviderUrl(item.providerUrl, item.sourceType);
  if (own) return { url: own, name };
  if (item.sourceType === 'youtube' && YOUTUBE_VIDEO_ID.test(item.sourceId)) {
    return { url: `https://www.youtube.com/watch?v=${item.sourceId}`, name };
  }
  const fromId = item.sourceType === 'soundcloud' ? safeProviderUrl(item.sourceId, 'soundcloud') : null;
  return fromId ? { url: fromId, name } : null;
}
