/**
 * The framework's page-side interface that the injected scripts talk to: an invoke function, a
 * callback registry that the native side calls by number, and the hook that turns an argument
 * object into the value the native side receives.
 */
export interface Framework {
  invoke(command: string, args: object): Promise<unknown>;
  registerCallback(callback: (value: unknown) => void): number;
  unregisterCallback(id: number): void;
  readonly serialize: symbol;
}

/** The interface, or null where the framework gave none (an inner frame, a foreign page). */
export function framework(): Framework | null {
  const fw = (window as Window & { __quibFramework?: Framework }).__quibFramework;
  return fw && typeof fw.invoke === 'function' ? fw : null;
}

/** Background calls: their failures go nowhere. */
export function quietly(fw: Framework, command: string, args: object): void {
  try {
    fw.invoke(command, args).then(undefined, () => {});
  } catch {
    // ignored like a rejection
  }
}

/** Replaced by the build with the local origin, in the program and in the tests alike. */
export const LOCAL_ORIGIN = '@QUIB_LOCAL_ORIGIN@';
