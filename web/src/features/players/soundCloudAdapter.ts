import { debugLog } from './contract';

interface Widget {
  bind(event: string, listener: (data?: unknown) => void): void;
  unbind(event: string): void;
  play(): void;
  pause(): void;
  seekTo(ms: number): void;
  setVolume(volume: number): void;
  getPosition(callback: (ms: number) => void): void;
  isPaused(callback: (paused: boolean) => void): void;
}

export type WidgetEvent = 'READY' | 'PLAY' | 'PAUSE' | 'FINISH' | 'SEEK' | 'PLAY_PROGRESS' | 'ERROR';

interface WidgetApi {
  (frame: HTMLIFrameElement): Widget;
  Events: Record<WidgetEvent, string>;
}

const widgetApi = () => (window as Window & { SC?: { Widget?: WidgetApi } }).SC?.Widget ?? null;

const safely = (run: () => void) => {
  try {
    run();
  } catch (error) {
    debugLog('soundcloud widget call failed', error);
  }
};

/** Moves the frame to another track without adding a history entry. */
export function replaceFrameLocation(frame: HTMLIFrameElement | null, address: string): string | null {
  if (!frame?.contentWindow) return 'Player frame is unavailable';
  if (!address) return 'Player did not provide a navigation URL';
  try {
    frame.contentWindow.location.replace(address);
    return null;
  } catch {
    return 'Player frame is unavailable';
  }
}

/** Sets the level of the widget in `frame`, when the Widget API is there. */
export function setWidgetVolume(frame: HTMLIFrameElement, level: number): void {
  const api = widgetApi();
  if (api) safely(() => api(frame).setVolume(level));
}

/**
 * The Widget API player of one frame in the calls the player core makes. Commands never throw; the
 * widget answers questions by callback only. Its listeners are removed together.
 */
export class SoundCloudAdapter {
  private constructor(
    private readonly widget: Widget,
    private readonly events: Record<WidgetEvent, string>,
  ) {}

  /** The widget of `frame`, or null when the Widget API is not there. */
  static attach(frame: HTMLIFrameElement): SoundCloudAdapter | null {
    const api = widgetApi();
    return api ? new SoundCloudAdapter(api(frame), api.Events) : null;
  }

  on(event: WidgetEvent, listener: (data?: unknown) => void): void {
    this.widget.bind(this.events[event], listener);
  }

  /** Removes every listener of every event, so none is left behind for the next player of the frame. */
  unbindAll(): void {
    for (const event of Object.values(this.events)) safely(() => this.widget.unbind(event));
  }

  play(): void {
    safely(() => this.widget.play());
  }

  pause(): void {
    safely(() => this.widget.pause());
  }

  seek(ms: number): void {
    safely(() => this.widget.seekTo(ms));
  }

  setVolume(level: number): void {
    safely(() => this.widget.setVolume(level));
  }

  position(callback: (ms: number) => void): void {
    this.widget.getPosition(callback);
  }

  paused(callback: (paused: boolean) => void): void {
    this.widget.isPaused(callback);
  }
}
