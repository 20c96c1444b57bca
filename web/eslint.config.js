// The TypeScript linter: typescript-eslint's recommended rules over the interface's sources.
import tseslint from 'typescript-eslint';

export default tseslint.config({
  files: ['src/**/*.{ts,tsx}', 'scripts/**/*.{ts,mjs}', 'vite.config.ts'],
  extends: [tseslint.configs.recommended],
});
