import { useState } from 'preact/hooks';
import { useNavigate } from '../../shared/router/components';
import { useCurrentRoom } from './currentRoom';
import { SettingsDialog } from './SettingsDialog';
import { resolveTab, type SettingsTab } from '../../shared/ui/settingsTabs';

/** "/settings/device" and "/settings/agents": the settings over the home page, with agent access. */
export default function HomeSettings({ tab: first }: { tab: 'general' | 'agents' }) {
  const navigate = useNavigate();
  const room = useCurrentRoom();
  const [requested, setRequested] = useState<SettingsTab>(first);
  const tab = resolveTab(requested, { roomName: room?.name ?? null, agents: true });
  return <SettingsDialog tab={tab} onTab={setRequested} onClose={() => void navigate('/')} room={room} agents />;
}
