import type { ComponentType } from 'preact';
import type { Source } from '../../shared/api/records';
import type { ProviderPlayerProps } from './contract';

/** What the player area says when a provider's player cannot be had. */
export const PLAYER_LOAD_TEXTS: Record<Source, { failed: string; unavailable: string }> = {
  youtube: { failed: 'Failed to load video player', unavailable: 'Video player unavailable' },
  soundcloud: { failed: 'Failed to load SoundCloud player', unavailable: 'SoundCloud player unavailable' },
};

const notice = (text: string) =>
  function PlayerNotice() {
    return (
      <p role="alert" class="grid h-full place-items-center text-sm">
        {text}
      </p>
    );
  };

/**
 * A provider player's module for `lazy`: a module that cannot be loaded, or one without the player,
 * gives a component that says so instead of failing the room view.
 */
export function loadPlayerModule(
  source: Source,
  load: () => Promise<Record<string, unknown>>,
  name: string,
): Promise<{ default: ComponentType<ProviderPlayerProps> }> {
  const texts = PLAYER_LOAD_TEXTS[source];
  return load().then(
    (module) => {
      const player = module[name];
      return {
        default:
          typeof player === 'function' ? (player as ComponentType<ProviderPlayerProps>) : notice(texts.unavailable),
      };
    },
    () => ({ default: notice(texts.failed) }),
  );
}
