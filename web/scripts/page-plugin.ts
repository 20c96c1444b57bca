import type { Plugin } from 'vite';

/** The four modules every route needs first, preloaded right after the entry. */
export const CORE_CHUNKS = ['runtime', 'engine', 'schemas', 'rootdata'] as const;

export const CORE_GROUPS = [
  {
    name: 'runtime',
    test: /node_modules[\\/](preact|zustand)[\\/]|src[\\/]shared[\\/]router[\\/](match|values|history|types)\.ts|src[\\/]shared[\\/]storage[\\/](guarded|keys)\.ts/,
    priority: 40,
  },
  {
    name: 'engine',
    test: /src[\\/]shared[\\/]router[\\/][A-Za-z]+\.ts(?!x)|src[\\/]shared[\\/]api[\\/](client|transport|getCache|eventStream|retry|sse|url|errors|validate)\.ts/,
    priority: 30,
  },
  {
    name: 'schemas',
    test: /node_modules[\\/]valibot[\\/]|src[\\/]shared[\\/]api[\\/](records|recordFields|roomRecords|playlistRecords|remoteRecords|endpoints)\.ts/,
    priority: 20,
  },
  { name: 'rootdata', test: /src[\\/]shared[\\/]api[\\/]rootData\.ts/, priority: 10 },
];

export const INTERFACE_FONT = 'inter-latin-400-normal.woff2';

export interface PageAssets {
  entry: string;
  stylesheet: string | null;
  font: string | null;
  preloads: string[];
}

/**
 * Lays out the head of "/index.html": the inline scripts stay first (they must run before any
 * module), then the font and style preloads and the sheet, the skeleton style, the entry module and
 * the preloads of the four core modules. Vite's own tags for the entry are replaced by these.
 */
function styleTags(assets: Pick<PageAssets, 'font' | 'stylesheet'>): string[] {
  return [
    assets.font ? `<link rel="preload" href="${assets.font}" as="font" type="font/woff2" crossorigin="anonymous">` : '',
    assets.stylesheet ? `<link rel="preload" href="${assets.stylesheet}" as="style">` : '',
    assets.stylesheet ? `<link rel="stylesheet" href="${assets.stylesheet}">` : '',
  ].filter(Boolean);
}

export function arrangeIndexPage(html: string, assets: PageAssets): string {
  let page = html
    .replace(/\s*<script type="module"[^>]*src="[^"]*"[^>]*><\/script>/g, '')
    .replace(/\s*<link rel="modulepreload"[^>]*>/g, '')
    .replace(/\s*<link rel="stylesheet"[^>]*>/g, '');
  const styles = styleTags(assets);
  const modules = [
    `<script type="module" crossorigin src="${assets.entry}"></script>`,
    ...assets.preloads.map((href) => `<link rel="modulepreload" crossorigin href="${href}">`),
  ];
  page = page
    .replace('<!--quib:styles-->', styles.join('\n    '))
    .replace('<!--quib:modules-->', modules.join('\n    '));
  return page;
}

export interface BundleItem {
  type: 'chunk' | 'asset';
  fileName: string;
  name?: string;
  names?: string[];
  isEntry?: boolean;
  imports?: string[];
  facadeModuleId?: string | null;
  originalFileNames?: string[];
  viteMetadata?: { importedCss?: Set<string> };
}

/**
 * The core modules' files, in their order. The index page preloads only these, so a module the
 * entry imports from any other chunk would be fetched only once the entry has been read, one more
 * round trip before the first frame: such a build is refused.
 */
export function corePreloads(items: readonly BundleItem[], entry: BundleItem): string[] {
  const files = CORE_CHUNKS.map((name) => {
    const chunk = items.find((item) => item.type === 'chunk' && item.name === name);
    if (!chunk) throw new Error(`index page: no "${name}" chunk`);
    return chunk.fileName;
  });
  const stray = (entry.imports ?? []).filter((file) => !files.includes(file));
  if (stray.length > 0) {
    const names = stray.map((file) => items.find((item) => item.fileName === file)?.name ?? file);
    throw new Error(`index page: the entry imports chunks that are not preloaded: ${names.join(', ')}`);
  }
  return files.map((file) => `/${file}`);
}

export function indexPagePlugin(): Plugin {
  return {
    name: 'quib-index-page',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        if (!ctx.bundle) return html;
        const items = Object.values(ctx.bundle) as unknown as BundleItem[];
        const font = items.find(
          (item) => item.type === 'asset' && item.originalFileNames?.some((name) => name.endsWith(INTERFACE_FONT)),
        );
        const sheetOf = (entry: BundleItem) => {
          const css = [...(entry.viteMetadata?.importedCss ?? [])];
          if (css.length > 1) throw new Error(`index page: expected one style sheet, found ${css.length}`);
          return css[0] ? `/${css[0]}` : null;
        };
        // The tray panel's page has no module of its own: it takes the index page's sheet and font.
        if (ctx.filename.endsWith('tray.html') && html.includes('<!--quib:styles-->')) {
          const index = items.find(
            (item) => item.type === 'chunk' && item.isEntry && item.facadeModuleId?.endsWith('index.html'),
          );
          if (!index) throw new Error('tray page: no index entry chunk');
          const tags = styleTags({ stylesheet: sheetOf(index), font: font ? `/${font.fileName}` : null });
          return html.replace('<!--quib:styles-->', tags.join('\n    '));
        }
        if (!ctx.filename.endsWith('index.html') || !html.includes('<!--quib:modules-->')) return html;
        const entry = ctx.chunk as unknown as BundleItem | undefined;
        if (!entry) throw new Error('index page: no entry chunk');
        const preloads = corePreloads(items, entry);
        return arrangeIndexPage(html, {
          entry: `/${entry.fileName}`,
          stylesheet: sheetOf(entry),
          font: font ? `/${font.fileName}` : null,
          preloads,
        });
      },
    },
  };
}
