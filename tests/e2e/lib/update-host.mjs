// The update host's side of self-update, served by the stand-in service: the manifest that the
// program's check reads, at the path its build configures.
import { SERVICE_ORIGIN } from './service.mjs';

export const MANIFEST_PATH = '/desktop/latest.json';

/** The script entry (control API "/script") of a manifest offering `version` for this platform,
 *  its package at `packagePath`. */
export function manifestEntry({ version, notes, packagePath, signature }) {
  return {
    path: MANIFEST_PATH,
    persist: true,
    json: {
      version,
      notes,
      platforms: { 'linux-x86_64': { url: `${SERVICE_ORIGIN}${packagePath}`, signature } },
    },
  };
}
