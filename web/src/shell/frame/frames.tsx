import type { ComponentChildren } from 'preact';
import type { RemoteStatus } from '../../shared/api/records';
import { RemoteControlProvider } from '../../features/remote/RemoteControlProvider';
import DesktopShell from './DesktopShell';
import { MotionRoot } from './MotionRoot';

// The frames of the two player windows, loaded after the entry module: the first paint of either
// needs none of their code (animations, remote control, the shell), so the entry does not carry it.

export interface FrameProps {
  remoteStatus: RemoteStatus | undefined;
  player: ComponentChildren;
  children: ComponentChildren;
}

export function DesktopFrame({ remoteStatus, player, children }: FrameProps) {
  return (
    <MotionRoot>
      <RemoteControlProvider initial={remoteStatus}>
        <DesktopShell player={player}>{children}</DesktopShell>
      </RemoteControlProvider>
    </MotionRoot>
  );
}

export function FloatingFrame({ remoteStatus, player, children }: FrameProps) {
  return (
    <MotionRoot>
      <RemoteControlProvider initial={remoteStatus}>
        <div class="floating-window flex h-screen flex-col">
          {player}
          <div class="min-h-0 flex-1">{children}</div>
        </div>
      </RemoteControlProvider>
    </MotionRoot>
  );
}
