// Emits the deployment manifest ("/_nuvas-manifest.json") and writes the same record into the entry
// module, so the pages can tell the build they run from the one the server offers now.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

export const MANIFEST_FILE = '_nuvas-manifest.json';
export const DEPLOYMENT_MODULE = 'virtual:quib-deployment';
const RESOLVED = `\0${DEPLOYMENT_MODULE}`;
/** Stands for the record in the built code until every chunk is known. */
export const PLACEHOLDER = '__QUIB_DEPLOYMENT_RECORD__';

const digest = (...parts: string[]) => {
  const hash = createHash('sha256');
  for (const part of parts) hash.update(part).update('\0');
  return hash.digest('hex').slice(0, 24);
};

/**
 * The route table's rows as (pattern, page module): each row names its module either directly
 * ("() => import('./pages/x')") or through a helper declared over one ("discovery('apps')").
 */
export function routeModules(tableSource: string): { path: string; module: string }[] {
  const helpers = new Map<string, string>();
  for (const [, name, module] of tableSource.matchAll(/const (\w+)\b[^\n]*?import\('\.\/(pages\/[\w.]+)'\)/g)) helpers.set(name!, module!);
  const rows: { path: string; module: string }[] = [];
  for (const [, path, rest] of tableSource.matchAll(/^\s*row\(\s*[`']([^`']+)[`'],([^\n]*)$/gm)) {
    const direct = /import\('\.\/(pages\/[\w.]+)'\)/.exec(rest!)?.[1];
    // Otherwise the last argument: a helper called with a name, or a loader constant.
    const helper = /(\w+)(?:\([^()]*\))?\s*\),?\s*$/.exec(rest!)?.[1];
    const module = direct ?? (helper ? helpers.get(helper) : undefined);
    if (!module) throw new Error(`deployment manifest: no page module for the route "${path}"`);
    rows.push({ path: path!.replace('${TV_TOKEN}', tableConstant(tableSource, 'TV_TOKEN')), module });
  }
  return rows;
}

function tableConstant(source: string, name: string): string {
  const value = new RegExp(`export const ${name} = '([^']+)'`).exec(source)?.[1];
  if (!value) throw new Error(`deployment manifest: ${name} not found in the route table`);
  return value;
}

interface ChunkLike {
  type: 'chunk' | 'asset';
  fileName: string;
  code?: string;
  source?: string | Uint8Array;
  isEntry?: boolean;
  facadeModuleId?: string | null;
  imports?: string[];
  dynamicImports?: string[];
}

/** The fingerprint of a chunk and everything it loads, statically or lazily. */
function closureDigest(bundle: Record<string, ChunkLike>, start: string, followDynamic: boolean): string {
  const seen = new Set<string>();
  const visit = (name: string) => {
    if (seen.has(name) || !bundle[name]) return;
    seen.add(name);
    const item = bundle[name]!;
    for (const next of item.imports ?? []) visit(next);
    if (followDynamic) for (const next of item.dynamicImports ?? []) visit(next);
  };
  visit(start);
  return digest(...[...seen].sort().map((name) => `${name}:${bundle[name]!.code ?? ''}`));
}

export function deploymentPlugin({ tableFile }: { tableFile: string }): Plugin {
  return {
    name: 'quib-deployment',
    resolveId: (id) => (id === DEPLOYMENT_MODULE ? RESOLVED : null),
    load: (id) => (id === RESOLVED ? `export default ${PLACEHOLDER};` : null),
    generateBundle(_options, output) {
      const bundle = output as unknown as Record<string, ChunkLike>;
      const chunks = Object.values(bundle).filter((item) => item.type === 'chunk');
      const entry = chunks.find((chunk) => chunk.isEntry && chunk.code?.includes(PLACEHOLDER));
      if (!entry) return;
      const byModule = new Map(chunks.filter((chunk) => chunk.facadeModuleId).map((chunk) => [chunk.facadeModuleId!.replace(/\\/g, '/'), chunk.fileName]));
      const chunkOf = (module: string) => [...byModule].find(([id]) => new RegExp(`/routes/${module}\\.tsx?$`).test(id))?.[1];
      const shared = closureDigest(bundle, entry.fileName, false);
      const routes = routeModules(readFileSync(tableFile, 'utf8')).map(({ path, module }) => {
        const chunk = chunkOf(module);
        if (!chunk) throw new Error(`deployment manifest: no chunk for "${module}"`);
        return { path, fingerprint: digest(path, closureDigest(bundle, chunk, true)) };
      });
      const contents = Object.values(bundle)
        .map((item) => `${item.fileName}:${item.code ?? (typeof item.source === 'string' ? item.source : digest(Buffer.from(item.source ?? '').toString('base64')))}`)
        .sort();
      const record = { version: digest(...contents), manifestURL: `/${MANIFEST_FILE}`, shared, routes };
      const json = JSON.stringify(record);
      for (const chunk of chunks) if (chunk.code?.includes(PLACEHOLDER)) chunk.code = chunk.code.split(PLACEHOLDER).join(json);
      this.emitFile({ type: 'asset', fileName: MANIFEST_FILE, source: json });
    },
  };
}
