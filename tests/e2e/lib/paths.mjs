// Where the suite finds the program and keeps what it leaves behind.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

/** The build directory: $QUIB_BUILD_DIR (set by scripts/test-suites/e2e), else <repo>/build. */
export function buildDir() {
  return path.resolve(process.env.QUIB_BUILD_DIR || path.join(repoRoot, 'build'));
}

export function programPath() {
  return path.join(buildDir(), 'quib-desktop');
}

export function programExists() {
  try {
    fs.accessSync(programPath(), fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

/** Why the program-driven tests cannot run, or undefined when they can. */
export function missingProgram() {
  return programExists() ? undefined : `no program at ${programPath()} (build it first)`;
}

export function artifactsDir(testName) {
  return path.join(repoRoot, 'tests', 'e2e', 'artifacts', testName);
}

export function toolsDir() {
  return path.join(os.tmpdir(), `quib-e2e-tools-${process.getuid?.() ?? 'u'}`);
}

export function serviceScript() {
  return path.join(repoRoot, 'tests', 'service', 'main.mjs');
}
