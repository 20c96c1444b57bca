// Fails the build when the output breaks the rules that the program's file table and server rely on:
// the two pages and the deployment manifest at the root, hashed names under /assets/, a "." in every
// last segment, and nothing that should not be carried (source maps, pre-compressed copies).
import { readdirSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [path];
  });
}

export function checkOutput(paths) {
  const problems = [];
  for (const path of paths) {
    const last = path.slice(path.lastIndexOf('/') + 1);
    if (!last.includes('.')) problems.push(`${path}: no "." in the last segment`);
    if (/\.(map|gz|br|zst)$/.test(last)) problems.push(`${path}: not to be served`);
    if (path.startsWith('/assets/') && !/^\/assets\/[A-Za-z0-9_-]{8}\.[a-z0-9]+$/.test(path)) {
      problems.push(`${path}: not "/assets/" + 8 hash characters + extension`);
    }
  }
  for (const page of ['/index.html', '/tray.html', '/_nuvas-manifest.json']) {
    if (!paths.includes(page)) problems.push(`${page}: missing`);
  }
  return problems;
}

if (import.meta.url.startsWith('file:') && process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] ?? fileURLToPath(new URL('../../dist/frontend', import.meta.url));
  const paths = walk(root).map((file) => '/' + relative(root, file).split(sep).join('/'));
  const problems = checkOutput(paths);
  if (problems.length > 0) {
    console.error(`Web build output breaks the naming rules:\n  ${problems.join('\n  ')}`);
    process.exit(1);
  }
  console.log(`Web build output: ${paths.length} files, names checked.`);
}
