/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Per-attempt time-out of the service clients: milliseconds, or "false" for none. */
  readonly VITE_QUIB_API_TIMEOUT?: string;
  /** The service's origin, under which analytics report the pages. */
  readonly VITE_QUIB_SERVICE_ORIGIN?: string;
  /** Addresses of the service's public pages (https only); each defaults to a path under the service's origin. */
  readonly VITE_QUIB_WEBSITE_URL?: string;
  readonly VITE_QUIB_HELP_URL?: string;
  readonly VITE_QUIB_FAQ_URL?: string;
  readonly VITE_QUIB_ISSUES_URL?: string;
  readonly VITE_QUIB_PRIVACY_URL?: string;
  readonly VITE_QUIB_TERMS_URL?: string;
  readonly VITE_QUIB_CHANGELOG_URL?: string;
}

declare module 'virtual:quib-deployment' {
  const deployment: import('./shell/deploy/manifest').DeploymentManifest;
  export default deployment;
}
