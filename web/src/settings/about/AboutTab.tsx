import type { JSX } from 'preact';
import { Section } from '../controls';

const bridgeVersion = () => {
  const version = (window as Window & { quibDesktop?: { version?: unknown } }).quibDesktop?.version;
  return typeof version === 'string' ? version : '';
};

export function AboutTab(): JSX.Element {
  const version = bridgeVersion();
  return (
    <Section id="setting-about-app" title="About Quib">
      <div class="flex items-center gap-4 p-4">
        <img src="/logo.png" alt="" width={48} height={48} class="rounded-xl" />
        <div>
          <p class="text-lg font-semibold">Quib</p>
          <p class="text-sm opacity-80">A shared queue. A room for everyone.</p>
          <p class="text-xs opacity-60">{`Quib Desktop${version ? ` · Version ${version}` : ''}`}</p>
        </div>
      </div>
    </Section>
  );
}
