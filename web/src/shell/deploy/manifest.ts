export const MANIFEST_PATH = '/_nuvas-manifest.json';

export interface RouteFingerprint {
  path: string;
  fingerprint: string;
}

/** A build's deployment: its version, the fingerprint of the shared code and one per route. */
export interface DeploymentManifest {
  version: string;
  manifestURL?: string;
  shared?: string;
  routes?: RouteFingerprint[];
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The manifest in a fetched answer, or null when the answer is not one. */
export function parseManifest(value: unknown): DeploymentManifest | null {
  if (!isRecord(value) || !isText(value.version) || value.version === '') return null;
  if (value.shared === undefined && value.routes === undefined) return { version: value.version };
  if (!isText(value.shared) || !Array.isArray(value.routes)) return null;
  const routes: RouteFingerprint[] = [];
  for (const route of value.routes) {
    if (!isRecord(route) || !isText(route.path) || !isText(route.fingerprint)) return null;
    routes.push({ path: route.path, fingerprint: route.fingerprint });
  }
  return {
    version: value.version,
    shared: value.shared,
    routes,
    ...(isText(value.manifestURL) && { manifestURL: value.manifestURL }),
  };
}
