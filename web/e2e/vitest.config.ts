import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The service clients against the real program and the stand-in service, each test in a sandbox of
// its own (tests/e2e/lib). Not part of `npm test`: it needs a built program and root for the
// sandbox's network namespace. Run by scripts/test-suites/web-e2e.
//
// The clients run on Node's own web platform (fetch, streams, AbortSignal, TextDecoder), not
// happy-dom's: happy-dom's fetch opens its own sockets, which cannot reach the namespace.
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.test.ts'],
    // Processes of a sandbox die with the process that started them, so each file gets a process.
    pool: 'forks',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 90_000,
  },
});
