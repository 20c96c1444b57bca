import { act } from 'preact/test-utils';
import type { PageBridge } from '../shared/desktop/bridge';
import { UPDATE_EVENT, type UpdateState } from '../features/settings/about/updateState';
import { installDesktop, removeDesktop } from './desktop';

export const RUNNING_VERSION = '0.1.28';

/** The page bridge's update members, stood in for at their boundary: states are pushed as the native side pushes them. */
export class RecordingUpdateBridge implements Pick<
  PageBridge,
  'version' | 'releaseNotes' | 'platform' | 'updateState' | 'checkUpdate' | 'installUpdate'
> {
  readonly calls: string[] = [];
  latest: Readonly<UpdateState> | null = null;
  readonly version = RUNNING_VERSION;
  readonly platform = 'Linux x86_64';

  constructor(readonly releaseNotes: string) {}

  updateState = () => this.latest;
  checkUpdate = () => {
    this.calls.push('checkUpdate');
    return Promise.resolve(null);
  };
  installUpdate = () => {
    this.calls.push('installUpdate');
    return Promise.resolve(null);
  };

  /** A new state, as the bridge keeps it and announces it with "quib-update". */
  push(state: Partial<UpdateState> & Pick<UpdateState, 'status'>): void {
    this.latest = Object.freeze({ version: null, notes: null, progress: null, message: '', ...state });
    act(() => {
      window.dispatchEvent(new CustomEvent(UPDATE_EVENT, { detail: this.latest }));
    });
  }
}

export function installUpdateBridge(
  releaseNotes = '### Features\n- Release reactions\n\n### Fixes\n- Steadier sync',
): RecordingUpdateBridge {
  const bridge = new RecordingUpdateBridge(releaseNotes);
  installDesktop(bridge);
  return bridge;
}

export function removeUpdateBridge(): void {
  removeDesktop();
}
