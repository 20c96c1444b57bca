import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { ESLint } from 'eslint';
import { afterAll, describe, expect, it } from 'vitest';
import { describeCycles, findCycles } from './check-imports.mjs';

const web = resolve(__dirname, '..');
const fixtures = mkdtempSync(join(tmpdir(), 'quib-imports-'));
afterAll(() => rmSync(fixtures, { recursive: true, force: true }));

function fixture(name: string, files: Record<string, string>): string {
  const root = join(fixtures, name);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

describe('the import cycle check', () => {
  const cases: { name: string; files: Record<string, string>; cycle: string[] | null }[] = [
    {
      name: 'a type-only edge closes the cycle',
      files: {
        'a.ts': "import { b } from './b';\nexport const a = b + 1;\n",
        'b.ts': "import type { A } from './c';\nexport const b = 1 as A;\n",
        'c.ts': "import { a } from './a';\nexport type A = typeof a;\n",
      },
      cycle: ['a.ts -> b.ts', 'b.ts -> c.ts (types)', 'c.ts -> a.ts'],
    },
    {
      name: 'inline type specifiers and re-exports count',
      files: {
        'a.tsx': "export { b } from './b';\nexport const a = 1;\n",
        'b.ts': "import { type a } from './a';\nexport const b: typeof a = 2;\n",
      },
      cycle: ['a.tsx -> b.ts', 'b.ts -> a.tsx (types)'],
    },
    {
      name: "a type written as import('…') counts",
      files: {
        'x/index.ts': "import { y } from '../y';\nexport const x = y;\n",
        'y.ts': "export const y = 1;\nexport type X = typeof import('./x').x;\n",
      },
      cycle: ['x/index.ts -> y.ts', 'y.ts -> x/index.ts (types)'],
    },
    {
      name: 'a lazy import() call is no edge',
      files: {
        'a.ts': "import { b } from './b';\nexport const a = b;\n",
        'b.ts': "export const b = 1;\nexport const later = () => import('./a');\n",
      },
      cycle: null,
    },
    {
      name: 'imports that only point one way',
      files: {
        'a.ts': "import { b } from './b';\nimport { c } from './c';\nexport const a = b + c;\n",
        'b.ts': "import { c } from './c';\nexport const b = c;\n",
        'c.ts': "import { z } from 'zustand';\nexport const c = 1;\nexport { z };\n",
      },
      cycle: null,
    },
  ];

  it.each(cases)('$name', ({ name, files, cycle }) => {
    const root = fixture(name.replace(/\W+/g, '-'), files);
    const found = describeCycles(findCycles(root), root);
    if (cycle === null) expect(found).toEqual([]);
    else expect(found).toEqual([`import cycle:\n${cycle.map((step) => `  ${step}`).join('\n')}`]);
  });

  it('says how many modules a tangle holds when its shortest cycle shows fewer', () => {
    const root = fixture('tangle', {
      'a.ts': "import { b } from './b';\nimport { c } from './c';\nexport const a = b + c;\n",
      'b.ts': "import { a } from './a';\nexport const b = () => a;\n",
      'c.ts': "import { b } from './b';\nexport const c = b;\n",
    });
    const [text] = describeCycles(findCycles(root), root);
    expect(text).toBe('import cycle, 3 modules tangled in all:\n  a.ts -> b.ts\n  b.ts -> a.ts');
  });

  it('exits with failure and prints the cycle from the command line', () => {
    const root = fixture('command', {
      'a.ts': "import type { B } from './b';\nexport type A = B;\n",
      'b.ts': "import type { A } from './a';\nexport type B = A | 1;\n",
    });
    const run = spawnSync(process.execPath, [join(web, 'scripts/check-imports.mjs'), root], { encoding: 'utf8' });
    expect(run.status).toBe(1);
    expect(run.stdout).toContain('a.ts -> ');
    expect(run.stdout).toContain('1 import cycle(s)');
  });
});

describe('the import direction rule', () => {
  const eslint = new ESLint({ cwd: web });
  const lint = async (path: string, code: string) => {
    const [result] = await eslint.lintText(code, { filePath: join(web, 'src', path) });
    return result!.messages.filter((m) => m.ruleId === 'layers/import-direction').map((m) => m.message);
  };

  it.each([
    ['shared/ui/x.ts', "export { a } from '../../features/room/stores';", 'shared/ui may not import features/room'],
    [
      'shared/api/x.ts',
      "import type { A } from '../../shell/frame/A';\nexport type B = A;",
      'shared/api may not import shell/frame',
    ],
    [
      'features/cast/x.ts',
      "export const f = () => import('../../shell/routes/table');",
      'features/cast may not import shell/routes',
    ],
    ['features/room/x.ts', "export * from './view/LiveRoom';", 'features/room may not import features/room/view'],
    [
      'features/playback/x.ts',
      "export type R = typeof import('../room/stores');",
      'features/playback may not import features/room',
    ],
    ['features/new/x.ts', 'export const a = 1;', 'features/new is not in FEATURE_ORDER'],
    ['misc/x.ts', 'export const a = 1;', 'src/misc is in no layer'],
  ])('refuses %s: %s', async (path, code, message) => {
    const messages = await lint(path, code);
    expect(messages).toHaveLength(1);
    expect(messages[0]).toContain(message);
  });

  it.each([
    ['features/room/view/x.ts', "export { a } from '../stores';\nexport { b } from '../../playback/store';"],
    [
      'shell/frame/x.ts',
      "export { a } from '../../features/room/view/LiveRoom';\nexport { b } from '../routes/table';",
    ],
    ['main.tsx', "export { a } from './shell/boot/boot';"],
    ['shared/ui/x.ts', "export { a } from '../api/client';\nexport { b } from 'preact';"],
    ['shared/ui/x.test.ts', "export { a } from '../../shell/frame/RootView';"],
    ['test/x.ts', "export { a } from '../features/room/view/LiveRoom';"],
  ])('lets %s import: %s', async (path, code) => {
    expect(await lint(path, code)).toEqual([]);
  });
});
