// First-paint JavaScript: the bytes of script that "/index.html" has the browser load before the
// page can paint (its inline scripts, the entry module, the module preloads, and every module they
// import statically, transitively), gzipped, against all the JavaScript of the build. Modules loaded
// on demand (dynamic imports: routes, the desktop frame, animation features) are not counted.
//
//   node bench/bundle/run.mjs [build dir]     (reads the built web interface the build carries)
//
// It reads the same files the program's built-in file table is generated from, so it needs no
// sandbox; the sizes are those of the answers the local server sends (it does not compress them).
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const build = path.resolve(process.argv[2] ?? path.join(repo, 'build-bench'));

/** The web build the program carries: QUIB_WEB_DIST of the build, else the repository's default. */
function distDir() {
  try {
    const cache = fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8');
    const named = /^QUIB_WEB_DIST:[A-Z]+=(.*)$/m.exec(cache);
    if (named && named[1]) return named[1].trim();
  } catch {
    // No build here: the default location.
  }
  return path.join(repo, 'dist', 'frontend');
}

const dist = distDir();
const index = path.join(dist, 'index.html');
if (!fs.existsSync(index)) {
  console.error(`bundle: no built web interface at ${dist} (build the program first)`);
  process.exit(2);
}

const { init, parse } = createRequire(path.join(repo, 'web', 'package.json'))('es-module-lexer');
await init;

const gz = (bytes) => zlib.gzipSync(bytes, { level: 9 }).length;
const fileOf = (urlPath) => path.join(dist, ...urlPath.split('/').filter(Boolean));

const html = fs.readFileSync(index, 'utf8');
const attribute = (tag, name) => new RegExp(`\\s${name}="([^"]*)"`, 'i').exec(tag)?.[1] ?? null;

const inline = [];
const roots = [];
for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
  const src = attribute(match[0].slice(0, match[0].indexOf('>') + 1), 'src');
  if (src) roots.push({ path: src, how: 'entry' });
  else if (match[2].trim()) inline.push(match[2]);
}
for (const match of html.matchAll(/<link\b[^>]*>/gi)) {
  if (attribute(match[0], 'rel') === 'modulepreload') roots.push({ path: attribute(match[0], 'href'), how: 'preload' });
}

/** The modules that must be fetched before the entry runs: roots and their static imports. */
function firstPaintModules() {
  const found = new Map();
  const queue = [...roots];
  while (queue.length) {
    const { path: urlPath, how } = queue.shift();
    if (found.has(urlPath)) continue;
    const bytes = fs.readFileSync(fileOf(urlPath));
    found.set(urlPath, { how, bytes });
    const [imports] = parse(bytes.toString('utf8'));
    for (const item of imports) {
      // d === -1: a static import or export-from; dynamic imports and import.meta are left out.
      if (item.d !== -1 || !item.n) continue;
      const target = new URL(item.n, `http://local${urlPath}`);
      if (target.origin === 'http://local') queue.push({ path: target.pathname, how: 'import' });
    }
  }
  return found;
}

function allScripts() {
  const out = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (entry.name.endsWith('.js')) out.push(fs.readFileSync(file));
    }
  };
  walk(dist);
  return out;
}

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const row = (label, raw, packed) => console.log(`  ${label.padEnd(34)} ${kb(raw).padStart(9)} ${kb(packed).padStart(9)}`);

const modules = firstPaintModules();
console.log(`first-paint JavaScript of /index.html (${dist}); gzip level 9`);
console.log(`  ${'file'.padEnd(34)} ${'raw'.padStart(9)} ${'gzip'.padStart(9)}`);
let raw = 0;
let packed = 0;
const inlineBytes = Buffer.from(inline.join('\n'));
if (inline.length) {
  raw += inlineBytes.length;
  packed += gz(inlineBytes);
  row(`inline scripts (${inline.length})`, inlineBytes.length, gz(inlineBytes));
}
for (const [urlPath, { how, bytes }] of modules) {
  raw += bytes.length;
  packed += gz(bytes);
  row(`${urlPath} (${how})`, bytes.length, gz(bytes));
}
row(`first paint: ${modules.size} modules`, raw, packed);

const every = allScripts();
const allRaw = every.reduce((sum, bytes) => sum + bytes.length, 0) + inlineBytes.length;
const allPacked = every.reduce((sum, bytes) => sum + gz(bytes), 0) + (inline.length ? gz(inlineBytes) : 0);
row(`whole build: ${every.length} modules`, allRaw, allPacked);
console.log(`ratio: first-paint / all JavaScript (gzip) ${(packed / allPacked).toFixed(2)}`);
console.log(`SUMMARY first-paint JavaScript ${kb(packed)} gzip (${kb(raw)} raw, ${modules.size} modules + inline), ${(packed / allPacked).toFixed(2)}x of all built JavaScript`);
