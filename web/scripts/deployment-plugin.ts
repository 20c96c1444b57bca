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
  for (const [, name, module] of tableSource.matchAll(/const (\w+)\b[^\n]*?import\('\.\/(pages\/[\w.]+)'\)/g))
    helpers.set(name!, module!);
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

export interface ChunkLike {
  type: 'chunk' | 'asset';
  fileName: string;
  name?: string;
  names?: string[];
  code?: string;
  source?: string | Uint8Array;
  isEntry?: boolean;
  facadeModuleId?: string | null;
  imports?: string[];
  dynamicImports?: string[];
  viteMetadata?: { importedCss?: Set<string>; importedAssets?: Set<string> };
}

const baseName = (fileName: string) => fileName.slice(fileName.lastIndexOf('/') + 1);

/**
 * The bundle's code with every output name replaced by a name that does not depend on content. An
 * output name is a digest of its file: left in, one changed page would change the code of every
 * chunk that names it (the entry's route table names them all), and so every fingerprint.
 */
function neutralCode(bundle: Record<string, ChunkLike>, root: string): (item: ChunkLike) => string {
  const stable = new Map<string, string>();
  for (const item of Object.values(bundle)) {
    const source = item.facadeModuleId
      ? item.facadeModuleId.replace(/\\/g, '/').replace(root, '')
      : (item.name ?? item.names?.[0] ?? item.fileName);
    stable.set(baseName(item.fileName), `<${item.type}:${source}>`);
  }
  const names = new RegExp(
    [...stable.keys()].map((name) => name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|'),
    'g',
  );
  // A stylesheet keeps the names of the fonts and images it uses: they change only with those files.
  return (item) => {
    if (item.code === undefined)
      return typeof item.source === 'string' ? item.source : Buffer.from(item.source ?? '').toString('base64');
    return stable.size ? item.code.replace(names, (name) => stable.get(name)!) : item.code;
  };
}

/**
 * The fingerprint of what a chunk runs: its code, the stylesheets and files it brings and the
 * chunks it imports, statically or lazily, each without the output names. A lazy import of another
 * page module is a navigation, which that page's own fingerprint answers for, so it is not followed.
 */
function closureDigest(
  bundle: Record<string, ChunkLike>,
  code: (item: ChunkLike) => string,
  start: string,
  pages: Set<string>,
): string {
  const seen = new Set<string>();
  const visit = (name: string) => {
    if (seen.has(name) || !bundle[name]) return;
    seen.add(name);
    const item = bundle[name]!;
    for (const css of item.viteMetadata?.importedCss ?? []) visit(css);
    for (const asset of item.viteMetadata?.importedAssets ?? []) visit(asset);
    for (const next of item.imports ?? []) visit(next);
    for (const next of item.dynamicImports ?? []) if (!pages.has(next)) visit(next);
  };
  visit(start);
  return digest(...[...seen].map((name) => code(bundle[name]!)).sort());
}

/**
 * The deployment record of a bundle: its version covers every file; `shared` what the entry runs on
 * every page; each route's fingerprint what its page module runs.
 */
export function deploymentRecord(
  bundle: Record<string, ChunkLike>,
  entry: string,
  routes: { path: string; chunk: string }[],
  root = '',
) {
  const code = neutralCode(bundle, root);
  const pages = new Set(routes.map((route) => route.chunk));
  const contents = Object.values(bundle)
    .map(
      (item) =>
        `${item.fileName}:${item.code ?? (typeof item.source === 'string' ? item.source : digest(Buffer.from(item.source ?? '').toString('base64')))}`,
    )
    .sort();
  return {
    version: digest(...contents),
    manifestURL: `/${MANIFEST_FILE}`,
    shared: closureDigest(bundle, code, entry, pages),
    routes: routes.map(({ path, chunk }) => ({
      path,
      fingerprint: digest(path, closureDigest(bundle, code, chunk, pages)),
    })),
  };
}

export function deploymentPlugin({ tableFile }: { tableFile: string }): Plugin {
  let root = '';
  return {
    name: 'quib-deployment',
    resolveId: (id) => (id === DEPLOYMENT_MODULE ? RESOLVED : null),
    load: (id) => (id === RESOLVED ? `export default ${PLACEHOLDER};` : null),
    configResolved(config) {
      root = config.root.replace(/\\/g, '/');
    },
    generateBundle(_options, output) {
      const bundle = output as unknown as Record<string, ChunkLike>;
      const chunks = Object.values(bundle).filter((item) => item.type === 'chunk');
      const entry = chunks.find((chunk) => chunk.isEntry && chunk.code?.includes(PLACEHOLDER));
      if (!entry) return;
      const byModule = new Map(
        chunks
          .filter((chunk) => chunk.facadeModuleId)
          .map((chunk) => [chunk.facadeModuleId!.replace(/\\/g, '/'), chunk.fileName]),
      );
      const chunkOf = (module: string) =>
        [...byModule].find(([id]) => new RegExp(`/routes/${module}\\.tsx?$`).test(id))?.[1];
      const routes = routeModules(readFileSync(tableFile, 'utf8')).map(({ path, module }) => {
        const chunk = chunkOf(module);
        if (!chunk) throw new Error(`deployment manifest: no chunk for "${module}"`);
        return { path, chunk };
      });
      const record = deploymentRecord(bundle, entry.fileName, routes, root);
      const json = JSON.stringify(record);
      for (const chunk of chunks)
        if (chunk.code?.includes(PLACEHOLDER)) chunk.code = chunk.code.split(PLACEHOLDER).join(json);
      this.emitFile({ type: 'asset', fileName: MANIFEST_FILE, source: json });
    },
  };
}
