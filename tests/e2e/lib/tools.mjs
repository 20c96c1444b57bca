// Small helpers written in C for what the Debian tools cannot do, built on first use.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { toolsDir } from './paths.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

/** Builds (once per process and source version) one of the small X11 helpers in tests/e2e/tools once per source version; returns its path. */
const building = new Map();

export function compileTool(name) {
  if (!building.has(name)) building.set(name, build(name));
  return building.get(name);
}

async function build(name) {
  const source = path.join(here, '..', 'tools', `${name}.c`);
  const digest = createHash('sha1').update(fs.readFileSync(source)).digest('hex').slice(0, 12);
  const dir = path.join(toolsDir(), digest);
  const out = path.join(dir, name);
  if (fs.existsSync(out)) return out;
  fs.mkdirSync(dir, { recursive: true });
  const tmp = `${out}.${process.pid}.${Math.random().toString(36).slice(2)}.tmp`;
  await new Promise((resolve, reject) => {
    execFile('cc', ['-O2', '-o', tmp, source, '-lX11'], (err, _o, stderr) => {
      if (err) reject(new Error(`cannot build ${name}: ${stderr}`));
      else resolve();
    });
  });
  fs.renameSync(tmp, out); // atomic, so parallel test files never run a half-written helper
  return out;
}
