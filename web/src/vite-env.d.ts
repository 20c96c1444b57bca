/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Per-attempt time-out of the service clients: milliseconds, or "false" for none. */
  readonly VITE_QUIB_API_TIMEOUT?: string;
}
