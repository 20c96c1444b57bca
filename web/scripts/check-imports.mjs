// Fails when the modules under a folder (web/src by default) import each other in a cycle. Every
// edge the compiler follows counts: value and type-only imports, `export … from` and `import('…')`
// in a type position. A lazy `import('…')` call is left out: it loads after both modules ran, so it
// cannot order their evaluation, and a frame that lazy-loads what imports it is no tangle.
// Usage: node scripts/check-imports.mjs [folder]
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const SOURCE = /\.(ts|tsx|mts|mjs|js)$/;
const CANDIDATES = ['', '.ts', '.tsx', '.d.ts', '/index.ts', '/index.tsx'];

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'node_modules' ? [] : sourceFiles(path);
    return SOURCE.test(entry.name) ? [path] : [];
  });
}

function resolveModule(from, specifier) {
  if (!specifier.startsWith('.')) return null;
  const base = resolve(dirname(from), specifier);
  for (const suffix of CANDIDATES) {
    const path = base + suffix;
    if (existsSync(path) && statSync(path).isFile()) return path;
  }
  return null;
}

/** The modules one file imports, each with whether only types cross that edge. */
export function importsOf(file, text = readFileSync(file, 'utf8')) {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, false, ts.ScriptKind.TSX);
  const found = new Map();
  const add = (literal, typeOnly) => {
    if (!literal || !ts.isStringLiteralLike(literal)) return;
    const target = resolveModule(file, literal.text);
    if (target) found.set(target, (found.get(target) ?? true) && typeOnly);
  };
  const visit = (node) => {
    if (ts.isImportDeclaration(node)) {
      const clause = node.importClause;
      const typeOnly =
        !!clause &&
        (clause.isTypeOnly ||
          (!clause.name &&
            !!clause.namedBindings &&
            ts.isNamedImports(clause.namedBindings) &&
            clause.namedBindings.elements.length > 0 &&
            clause.namedBindings.elements.every((element) => element.isTypeOnly)));
      add(node.moduleSpecifier, typeOnly);
    } else if (ts.isExportDeclaration(node)) {
      add(node.moduleSpecifier, node.isTypeOnly);
    } else if (ts.isImportEqualsDeclaration(node) && ts.isExternalModuleReference(node.moduleReference)) {
      add(node.moduleReference.expression, node.isTypeOnly);
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument)) {
      add(node.argument.literal, true);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

/** Every strongly connected group of modules under `folder`, each shown by one cycle through it. */
export function findCycles(folder) {
  folder = resolve(folder);
  const graph = new Map(sourceFiles(folder).map((file) => [file, importsOf(file)]));
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const groups = [];
  let counter = 0;
  // Tarjan's algorithm, iterative so a deep import chain cannot overflow the call stack.
  for (const start of [...graph.keys()].sort()) {
    if (index.has(start)) continue;
    const work = [[start, [...(graph.get(start)?.keys() ?? [])].sort(), 0]];
    index.set(start, counter);
    low.set(start, counter++);
    stack.push(start);
    onStack.add(start);
    while (work.length) {
      const frame = work[work.length - 1];
      const [node, targets] = frame;
      if (frame[2] < targets.length) {
        const next = targets[frame[2]++];
        if (!graph.has(next)) continue;
        if (!index.has(next)) {
          index.set(next, counter);
          low.set(next, counter++);
          stack.push(next);
          onStack.add(next);
          work.push([next, [...graph.get(next).keys()].sort(), 0]);
        } else if (onStack.has(next)) {
          low.set(node, Math.min(low.get(node), index.get(next)));
        }
        continue;
      }
      work.pop();
      if (work.length) {
        const parent = work[work.length - 1][0];
        low.set(parent, Math.min(low.get(parent), low.get(node)));
      }
      if (low.get(node) === index.get(node)) {
        const group = [];
        let member;
        do {
          member = stack.pop();
          onStack.delete(member);
          group.push(member);
        } while (member !== node);
        if (group.length > 1 || graph.get(node).has(node)) groups.push(group.sort());
      }
    }
  }
  return groups.map((group) => ({ modules: group, cycle: shortestCycle(graph, group) }));
}

// The shortest way from the group's first module back to itself, staying inside the group.
function shortestCycle(graph, group) {
  const members = new Set(group);
  const [first] = group;
  const previous = new Map();
  const queue = [first];
  while (queue.length) {
    const node = queue.shift();
    for (const [next, typeOnly] of graph.get(node)) {
      if (!members.has(next)) continue;
      if (next === first) {
        const steps = [{ from: node, to: first, typeOnly }];
        for (let at = node; at !== first; at = previous.get(at).from) steps.unshift(previous.get(at));
        return steps;
      }
      if (!previous.has(next)) {
        previous.set(next, { from: node, to: next, typeOnly });
        queue.push(next);
      }
    }
  }
  return [];
}

export function describeCycles(cycles, root) {
  return cycles.map(({ modules, cycle }) => {
    const name = (path) => relative(root, path);
    const lines = cycle.map((step) => `  ${name(step.from)} -> ${name(step.to)}${step.typeOnly ? ' (types)' : ''}`);
    const more = modules.length > cycle.length ? `, ${modules.length} modules tangled in all` : '';
    return `import cycle${more}:\n${lines.join('\n')}`;
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
  const folder = resolve(web, process.argv[2] ?? 'src');
  const cycles = findCycles(folder);
  for (const text of describeCycles(cycles, web)) console.log(text);
  if (cycles.length) {
    console.log(`${cycles.length} import cycle(s) under ${relative(web, folder) || '.'}`);
    process.exit(1);
  }
}
