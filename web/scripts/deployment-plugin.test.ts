import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { routes } from '../src/shell/routes/table';
import { deploymentRecord, routeModules, type ChunkLike } from './deployment-plugin';

describe('routeModules', () => {
  it('names a page module for every row of the route table, in table order', () => {
    const rows = routeModules(readFileSync(resolve(__dirname, '../src/shell/routes/table.ts'), 'utf8'));
    expect(rows.map((row) => row.path)).toEqual(routes.map((route) => route.path));
    const module = (path: string) => rows.find((row) => row.path === path)?.module;
    expect(module('/rooms/explore')).toBe('pages/rooms');
    expect(module('/library')).toBe('pages/library');
    expect(module('/robots.txt')).toBe('pages/empty');
    expect(module('/:id/*')).toBe('pages/room');
  });
});

// A small bundle as the bundler writes it: every output name is a digest of the file, names of the
// files it refers to included, and the code names the files it imports.
interface Source {
  code: string;
  /** Of a stylesheet: the files its text names. */
  imports?: string[];
  lazy?: string[];
  css?: string[];
  assets?: string[];
}
function bundleOf(sources: Record<string, Source>) {
  const bundle: Record<string, ChunkLike> = {};
  const fileOf = new Map<string, string>();
  const visiting = new Set<string>();
  const emit = (key: string): string => {
    const known = fileOf.get(key);
    if (known) return known;
    // An import back into a file still being written is named once every name is known.
    if (visiting.has(key)) return `assets/~${key}~.js`;
    visiting.add(key);
    const source = sources[key]!;
    const refs = (keys: string[] = []) => keys.map(emit);
    const [imports, lazy, css, assets] = [
      refs(source.imports),
      refs(source.lazy),
      refs(source.css),
      refs(source.assets),
    ];
    const extension = /\.\w+$/.exec(key)?.[0] ?? '.js';
    let fileName: string;
    if (extension === '.js') {
      const code = `${source.code};${imports.map((f) => `import "./${f.slice(7)}"`).join(';')};${lazy.map((f) => `import("./${f.slice(7)}")`).join(';')};${assets.map((f) => `"/${f}"`).join(';')}`;
      fileName = `assets/${createHash('sha256')
        .update(code + css.join())
        .digest('base64url')
        .slice(0, 8)}.js`;
      bundle[fileName] = {
        type: 'chunk',
        fileName,
        name: key,
        code,
        facadeModuleId: `/web/src/${key}.tsx`,
        imports,
        dynamicImports: lazy,
        viteMetadata: { importedCss: new Set(css), importedAssets: new Set(assets) },
      };
    } else {
      const text = `${source.code}${imports.map((f) => `url(./${f.slice(7)})`).join('')}`;
      fileName = `assets/${createHash('sha256').update(text).digest('base64url').slice(0, 8)}${extension}`;
      bundle[fileName] = { type: 'asset', fileName, names: [key], source: text };
    }
    fileOf.set(key, fileName);
    return fileName;
  };
  for (const key of Object.keys(sources)) emit(key);
  for (const item of Object.values(bundle)) {
    const named = (text: string) => text.replace(/~(\w+)~\.js/g, (_, key: string) => fileOf.get(key)!.slice(7));
    if (item.code) item.code = named(item.code);
    item.imports = item.imports?.map(named);
  }
  const record = deploymentRecord(
    bundle,
    fileOf.get('entry')!,
    [
      { path: '/library', chunk: fileOf.get('library')! },
      { path: '/rooms/create', chunk: fileOf.get('create')! },
    ],
    '/web',
  );
  return {
    shared: record.shared,
    version: record.version,
    library: record.routes[0]!.fingerprint,
    create: record.routes[1]!.fingerprint,
  };
}

describe('deploymentRecord', () => {
  const app: Record<string, Source> = {
    runtime: { code: 'export const h = 1' },
    frame: { code: 'export const Frame = 1', imports: ['runtime'] },
    entry: { code: 'routes', imports: ['runtime'], lazy: ['frame', 'library', 'create'] },
    'font.woff2': { code: 'glyphs' },
    'library.css': { code: '.row{height:3.625rem}', imports: ['font.woff2'] },
    'logo.png': { code: 'pixels' },
    qr: { code: 'export const Qr = 1' },
    library: {
      code: 'Library "No public rooms match right now."',
      imports: ['runtime', 'entry'],
      css: ['library.css'],
    },
    create: { code: 'Create', imports: ['runtime', 'entry'], lazy: ['qr', 'library'], assets: ['logo.png'] },
  };
  const base = bundleOf(app);
  const change = (key: string, code: string) => bundleOf({ ...app, [key]: { ...app[key]!, code } });

  it.each([
    ['a sentence in one page', 'library', 'Library "No public rooms match at the moment."', ['library']],
    ['the stylesheet of one page', 'library.css', '.row{height:4rem}', ['library']],
    ['a font that stylesheet names', 'font.woff2', 'other glyphs', ['library']],
    ['an image one page shows', 'logo.png', 'other pixels', ['create']],
    ['a module one page loads lazily', 'qr', 'export const Qr = 2', ['create']],
    ['the frame every page runs', 'frame', 'export const Frame = 2', ['shared', 'library', 'create']],
    ['code every page imports', 'runtime', 'export const h = 2', ['shared', 'library', 'create']],
  ])('a change to %s changes the version and only the fingerprints of what runs it', (_, key, code, changed) => {
    const next = change(key, code);
    expect(next.version).not.toBe(base.version);
    const differs = (['shared', 'library', 'create'] as const).filter((name) => next[name] !== base[name]);
    expect(differs).toEqual(changed);
  });

  it('gives the same record for the same sources', () => {
    expect(bundleOf(app)).toEqual(base);
  });
});
