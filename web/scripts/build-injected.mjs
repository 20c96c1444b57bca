// Builds the scripts that the native side injects into its windows (src/shared/desktop/injected) into
// dist/injected, where the program's build embeds them as text. Each is one plain script: no
// imports, no module wrapper, so it can run as an initialisation script before the page's own.
// The build fills in the placeholders later ("@QUIB_VERSION@", "@QUIB_LOCAL_ORIGIN@"), so the
// output keeps them.
import { mkdirSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));

export const INJECTED = [
  { entry: here('../src/shared/desktop/injected/pageBridge.ts'), output: 'page_bridge.js' },
  { entry: here('../src/shared/desktop/injected/trayPanel.ts'), output: 'tray_panel.js' },
];

export async function buildInjected(outDir = here('../../dist/injected')) {
  mkdirSync(outDir, { recursive: true });
  for (const { entry, output } of INJECTED) {
    const result = await build({
      configFile: false,
      logLevel: 'warn',
      build: {
        write: false,
        minify: false,
        // Private class fields and the rest of ES2022 run as they are in the web views.
        target: 'es2022',
        lib: { entry, formats: ['iife'], name: 'quibInjected' },
        rollupOptions: { output: { codeSplitting: false, strict: true } },
      },
    });
    const chunks = (Array.isArray(result) ? result : [result])
      .flatMap((r) => r.output)
      .filter((o) => o.type === 'chunk');
    if (chunks.length !== 1) throw new Error(`${entry}: expected one script, got ${chunks.length}`);
    // An export would become a global of every page the script runs in; an import would not load.
    const [{ exports, imports, dynamicImports }] = chunks;
    if (exports.length || imports.length || dynamicImports.length) {
      throw new Error(`${entry}: an injected script exports and imports nothing at run time`);
    }
    // Several build directories share dist/: a reader never sees a half-written script.
    const path = join(outDir, output);
    writeFileSync(`${path}.tmp`, chunks[0].code);
    renameSync(`${path}.tmp`, path);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await buildInjected();
