import * as v from 'valibot';

export type VisitorSystem = 'windows' | 'macos' | 'linux' | 'android' | 'ios' | 'unknown';

export const SYSTEM_NAMES: Readonly<Record<VisitorSystem, string>> = {
  windows: 'Windows',
  macos: 'macOS',
  linux: 'Linux',
  android: 'Android',
  ios: 'iPhone and iPad',
  unknown: 'your device',
};

/**
 * The visitor's system from the user agent. Phones first: Android's agent names Linux, and iOS
 * agents name "like Mac OS X".
 */
export function detectSystem(userAgent: string): VisitorSystem {
  if (/Android/i.test(userAgent)) return 'android';
  if (/iPhone|iPad|iPod/i.test(userAgent)) return 'ios';
  if (/Windows/i.test(userAgent)) return 'windows';
  if (/Macintosh|Mac OS X/i.test(userAgent)) return 'macos';
  if (/CrOS/.test(userAgent)) return 'unknown';
  if (/Linux|X11/i.test(userAgent)) return 'linux';
  return 'unknown';
}

export type DesktopSystem = 'windows' | 'macos' | 'linux';

export interface ReleaseDownload {
  system: DesktopSystem;
  label: string;
  url: string;
}

export interface DesktopRelease {
  version: string;
  publishedAt: string | null;
  downloads: ReleaseDownload[];
}

export interface AppsData {
  release: DesktopRelease | null;
}

const isHttps = (url: string) => {
  try {
    return new URL(url).protocol === 'https:';
  } catch {
    return false;
  }
};

const DownloadShape = v.object({
  system: v.picklist(['windows', 'macos', 'linux']),
  label: v.string(),
  // Only https downloads become links: the answer must not be able to make a script address.
  url: v.pipe(v.string(), v.check(isHttps)),
});

const ReleaseShape = v.object({
  version: v.pipe(v.string(), v.minLength(1)),
  publishedAt: v.optional(v.nullable(v.string()), null),
  downloads: v.optional(v.array(v.unknown()), []),
});

/** The route data of the apps page; a release that does not read back counts as none found. */
export function readAppsData(data: unknown): AppsData {
  const release = (data as { release?: unknown } | null)?.release;
  const parsed = v.safeParse(ReleaseShape, release);
  if (!parsed.success) return { release: null };
  const downloads = parsed.output.downloads.flatMap((entry) => {
    const download = v.safeParse(DownloadShape, entry);
    return download.success ? [download.output] : [];
  });
  return { release: { version: parsed.output.version, publishedAt: parsed.output.publishedAt, downloads } };
}

export const RELEASE_KEPT_MS = 60_000;
export const NO_RELEASE_KEPT_MS = 15_000;

/**
 * The current release, fetched once and kept a minute (15 s when there was none, so a release that
 * is just being published shows up soon); loads meanwhile share one request.
 */
export function createReleaseCache(now: () => number = Date.now) {
  let kept: { until: number; data: Promise<AppsData> } | null = null;
  return (fetchData: () => Promise<unknown>): Promise<AppsData> => {
    if (kept && now() < kept.until) return kept.data;
    const data = fetchData().then(readAppsData);
    const entry = { until: Number.POSITIVE_INFINITY, data };
    kept = entry;
    data.then(
      (answer) => {
        if (kept === entry) entry.until = now() + (answer.release ? RELEASE_KEPT_MS : NO_RELEASE_KEPT_MS);
      },
      () => {
        if (kept === entry) kept = null;
      },
    );
    return data;
  };
}

/** The download for the visitor's system, first. */
export function orderedDownloads(downloads: readonly ReleaseDownload[], system: VisitorSystem): ReleaseDownload[] {
  return [...downloads.filter((d) => d.system === system), ...downloads.filter((d) => d.system !== system)];
}
