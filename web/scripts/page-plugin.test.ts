import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { arrangeIndexPage, corePreloads, type BundleItem } from './page-plugin';

describe('index page layout', () => {
  const source = readFileSync(resolve(__dirname, '../index.html'), 'utf8');
  // What Vite hands over: its own entry, preload and sheet tags added to the head.
  const fromVite = source
    .replace('<script type="module" src="/src/main.tsx"></script>', '')
    .replace(
      '</head>',
      '<script type="module" crossorigin src="/assets/AAAAAAAA.js"></script>\n<link rel="modulepreload" crossorigin href="/assets/XXXXXXXX.js">\n<link rel="stylesheet" crossorigin href="/assets/CCCCCCCC.css">\n</head>',
    );
  const page = arrangeIndexPage(fromVite, {
    entry: '/assets/AAAAAAAA.js',
    stylesheet: '/assets/CCCCCCCC.css',
    font: '/assets/FFFFFFFF.woff2',
    preloads: ['/assets/R1111111.js', '/assets/E2222222.js', '/assets/S3333333.js', '/assets/D4444444.js'],
  });

  it('keeps the document order: inline scripts, preloads, skeleton, entry, core preloads, root', () => {
    const order = [
      '<script>(function(){var d=document.documentElement;if(/QuibFloating',
      '<link rel="preload" href="/assets/FFFFFFFF.woff2" as="font" type="font/woff2" crossorigin="anonymous">',
      '<link rel="preload" href="/assets/CCCCCCCC.css" as="style">',
      '<link rel="stylesheet" href="/assets/CCCCCCCC.css">',
      '<style>',
      '<script type="module" crossorigin src="/assets/AAAAAAAA.js"></script>',
      '<link rel="modulepreload" crossorigin href="/assets/R1111111.js">',
      '<link rel="modulepreload" crossorigin href="/assets/D4444444.js">',
      '<div id="root"></div>',
    ].map((text) => page.indexOf(text));
    expect(order.every((at) => at >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
  });

  it('carries no tag of Vite twice and loads nothing from elsewhere', () => {
    expect(page.match(/<script type="module"/g)).toHaveLength(1);
    expect(page.match(/rel="modulepreload"/g)).toHaveLength(4);
    expect(page).not.toContain('XXXXXXXX');
    expect(page).not.toMatch(/(src|href)="(https?:)?\/\//);
  });
});

describe('core preloads', () => {
  const chunk = (name: string, fileName: string, imports: string[] = []): BundleItem => ({
    type: 'chunk',
    name,
    fileName,
    imports,
  });
  const core = [
    chunk('runtime', 'assets/R1111111.js'),
    chunk('engine', 'assets/E2222222.js'),
    chunk('schemas', 'assets/S3333333.js'),
    chunk('rootdata', 'assets/D4444444.js'),
  ];
  const coreFiles = core.map((item) => item.fileName);

  it('names the four core modules in their order', () => {
    const entry = chunk('index', 'assets/AAAAAAAA.js', [...coreFiles].reverse());
    expect(corePreloads([entry, ...core], entry)).toEqual(coreFiles.map((file) => `/${file}`));
  });

  it.each([
    ['a chunk outside the core', [chunk('keys', 'assets/K5555555.js')], 'keys'],
    ['a missing core module', [], 'no "rootdata" chunk'],
  ])('refuses an entry that imports %s', (_, extra, message) => {
    const items = [...core.filter((item) => extra.length > 0 || item.name !== 'rootdata'), ...extra];
    const entry = chunk('index', 'assets/AAAAAAAA.js', [...coreFiles, ...extra.map((item) => item.fileName)]);
    expect(() => corePreloads([entry, ...items], entry)).toThrow(message);
  });
});
