import { RemotePairing } from '../remote/RemotePairing';
import { Section } from './controls';

export function RemoteTab() {
  return (
    <Section id="setting-remote-control" title="Remote Control">
      <div class="p-4">
        <RemotePairing />
      </div>
    </Section>
  );
}
