export type EmbedTheme = 'auto' | 'light' | 'dark';

export interface EmbedOptions {
  player: boolean;
  autoplay: boolean;
  playlist: boolean;
  skip: boolean;
  vote: boolean;
  theme: EmbedTheme;
}

export const DEFAULT_EMBED_OPTIONS: Readonly<EmbedOptions> = Object.freeze({
  player: true,
  autoplay: false,
  playlist: true,
  skip: true,
  vote: true,
  theme: 'auto',
});

/** Autoplay means nothing without the player. */
export const autoplays = (options: EmbedOptions) => options.player && options.autoplay;

/** The embedded room's address: the share link's origin, the embed path, the room and the options. */
export function embedAddress(shareLink: string, embedBasePath: string, roomId: string, options: EmbedOptions): string {
  const query = new URLSearchParams({
    player: String(options.player),
    autoplay: String(autoplays(options)),
    playlist: String(options.playlist),
    skip: String(options.skip),
    vote: String(options.vote),
    theme: options.theme,
  });
  return `${new URL(shareLink).origin}${embedBasePath}/${encodeURIComponent(roomId)}?${query.toString()}`;
}

const ENTITIES: Record<string, string> = { '&': '&amp;', '"': '&quot;', "'": '&#39;', '<': '&lt;', '>': '&gt;' };

/** An attribute value that cannot end its quotes or open a tag, whatever the room id holds. */
export const escapeAttribute = (value: string) => value.replace(/[&"'<>]/g, (char) => ENTITIES[char]!);

/** The code that others paste into their pages. */
export function embedCode(address: string, roomId: string, options: EmbedOptions): string {
  const attributes: [string, string][] = [
    ['src', address],
    ['title', `Quib room ${roomId}`],
    ['width', '100%'],
    ['height', '480'],
    ['loading', autoplays(options) ? 'eager' : 'lazy'],
    ['frameborder', '0'],
    ['allow', 'autoplay; encrypted-media'],
    ['referrerpolicy', 'strict-origin-when-cross-origin'],
  ];
  return `<iframe ${attributes.map(([name, value]) => `${name}="${escapeAttribute(value)}"`).join(' ')}></iframe>`;
}
