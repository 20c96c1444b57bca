import { fileURLToPath } from 'node:url';
import preact from '@preact/preset-vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import { deploymentPlugin } from './scripts/deployment-plugin.ts';
import { CORE_GROUPS, indexPagePlugin } from './scripts/page-plugin.ts';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The program's file table keys every built file by path, and its server tells files from routes by
// the dot in the last segment: so every output name is "assets/" + an 8-character hash + extension,
// and nothing is written that the table should not carry (no maps, no compressed copies).
export default defineConfig({
  plugins: [
    preact(),
    tailwindcss(),
    indexPagePlugin(),
    deploymentPlugin({ tableFile: here('./src/shell/routes/table.ts') }),
  ],
  resolve: {
    alias: {
      react: 'preact/compat',
      'react-dom': 'preact/compat',
      'react/jsx-runtime': 'preact/jsx-runtime',
    },
  },
  build: {
    outDir: '../dist/frontend',
    emptyOutDir: true,
    sourcemap: false,
    reportCompressedSize: false,
    assetsInlineLimit: 0,
    // The index page names its preloads itself (the four core modules), and needs no polyfill.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: here('./index.html'),
        tray: here('./tray.html'),
      },
      output: {
        entryFileNames: 'assets/[hash:8].js',
        chunkFileNames: 'assets/[hash:8].js',
        assetFileNames: 'assets/[hash:8][extname]',
        codeSplitting: { groups: CORE_GROUPS },
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}', 'scripts/**/*.test.ts'],
    restoreMocks: true,
    // A bound, not a wait: a loaded machine takes seconds for a first lazy import.
    testTimeout: 20_000,
    hookTimeout: 30_000,
    // Let Vite resolve these, so their "react" imports reach preact/compat as in the build.
    server: { deps: { inline: ['zustand', 'motion', 'framer-motion', 'qrcode.react'] } },
    unstubGlobals: true,
  },
});
