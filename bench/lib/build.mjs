// The build directory a benchmark measures: its first argument, else build-bench at the top of the
// repository. It is set as QUIB_BUILD_DIR on import, before the benchmark loads the harness's
// modules, which read it.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const build = path.resolve(process.argv[2] ?? path.join(repo, 'build-bench'));
process.env.QUIB_BUILD_DIR = build;
