/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Per-attempt time-out of the service clients: milliseconds, or "false" for none. */
  readonly VITE_QUIB_API_TIMEOUT?: string;
  /** The service's origin, under which analytics report the pages. */
  readonly VITE_QUIB_SERVICE_ORIGIN?: string;
  /** The service's help page (default: the service's origin + "/help"). */
  readonly VITE_QUIB_HELP_URL?: string;
}

declare module 'virtual:quib-deployment' {
  const deployment: import('./deploy/manifest').DeploymentManifest;
  export default deployment;
}
