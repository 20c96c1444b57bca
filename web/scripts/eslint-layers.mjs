// The linter's rule for the direction of imports under web/src. The sources stand in three layers:
// the frame (shell/) on top, the features (features/) in the middle, the shared pieces (shared/)
// at the bottom; a module imports its own layer or one below. Features import each other in one
// direction too: each imports only the features listed before it in FEATURE_ORDER. The entry
// modules at the top of src/ may import anything; the tests and the test fakes (src/test/) are
// left out in eslint.config.js, since a test may reach any layer.
import { dirname, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const SOURCE_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../src');

/**
 * The features from the bottom up. The room's state is low (playback's store and clock under it,
 * everything that acts in a room over it); the ways into a room and the room's page with its
 * player are separate entries, since the page mounts nearly every other feature.
 */
export const FEATURE_ORDER = [
  'playback',
  'room',
  'room/directory',
  'players',
  'cast',
  'remote',
  'add',
  'share',
  'menus',
  'settings',
  'library',
  'room/view',
  'discovery',
];

const LAYERS = ['shared', 'features', 'shell'];
const BELOW = {
  shared: 'a shared module imports only shared modules',
  features: 'a feature imports no module of the frame (shell/)',
};

/** Where a path under src/ stands: its layer, its rank and the folder that names it in messages. */
export function placeOf(path) {
  const parts = relative(SOURCE_ROOT, path).split(sep);
  if (parts[0] === '..' || parts.length === 0) return null;
  if (parts.length === 1) return { layer: 'entry', rank: LAYERS.length, folder: 'src' };
  const [layer] = parts;
  const rank = LAYERS.indexOf(layer);
  if (rank < 0) return { layer: 'unknown', rank: -1, folder: layer };
  if (layer !== 'features') return { layer, rank, folder: parts.length > 2 ? `${layer}/${parts[1]}` : layer };
  const inside = parts.slice(1, -1).join('/');
  const feature = FEATURE_ORDER.filter((name) => inside === name || inside.startsWith(`${name}/`)).sort(
    (a, b) => b.length - a.length,
  )[0];
  return { layer, rank, folder: `features/${feature ?? inside}`, feature, order: FEATURE_ORDER.indexOf(feature) };
}

/** Why `from` may not import `to`, or null when it may. */
export function refusal(from, to) {
  if (from.layer === 'entry' || to.layer === 'unknown') return null;
  if (to.layer === 'entry') return `${from.folder} may not import the entry module`;
  if (to.rank > from.rank) return `${from.folder} may not import ${to.folder}: ${BELOW[from.layer]}`;
  if (from.layer === 'features' && to.layer === 'features' && from.feature && to.feature && to.order > from.order)
    return `${from.folder} may not import ${to.folder}: a feature imports only the features before it in FEATURE_ORDER (scripts/eslint-layers.mjs)`;
  return null;
}

const importDirection = {
  meta: {
    type: 'problem',
    docs: { description: 'Imports under src/ point down: shell, then features in their order, then shared.' },
    schema: [],
    messages: { refused: '{{reason}}', outside: '{{reason}}' },
  },
  create(context) {
    const file = context.filename;
    const here = placeOf(file);
    if (!here) return {};
    const check = (node, specifier) => {
      if (typeof specifier !== 'string' || !specifier.startsWith('.')) return;
      const there = placeOf(resolve(dirname(file), specifier));
      const reason = there && refusal(here, there);
      if (reason) context.report({ node, messageId: 'refused', data: { reason } });
    };
    const literal = (node) => (node?.type === 'Literal' ? node.value : undefined);
    return {
      Program(node) {
        if (here.layer === 'unknown')
          context.report({
            node,
            messageId: 'outside',
            data: { reason: `src/${here.folder} is in no layer (${LAYERS.join(', ')})` },
          });
        else if (here.layer === 'features' && !here.feature)
          context.report({ node, messageId: 'outside', data: { reason: `${here.folder} is not in FEATURE_ORDER` } });
      },
      ImportDeclaration: (node) => check(node.source, literal(node.source)),
      ExportNamedDeclaration: (node) => node.source && check(node.source, literal(node.source)),
      ExportAllDeclaration: (node) => check(node.source, literal(node.source)),
      ImportExpression: (node) => check(node.source, literal(node.source)),
      TSImportType: (node) => check(node, literal(node.source) ?? literal(node.argument?.literal)),
    };
  },
};

export default { meta: { name: 'quib-layers' }, rules: { 'import-direction': importDirection } };
