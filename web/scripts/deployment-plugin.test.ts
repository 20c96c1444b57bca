import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { routes } from '../src/routes/table';
import { routeModules } from './deployment-plugin';

describe('routeModules', () => {
  it('names a page module for every row of the route table, in table order', () => {
    const rows = routeModules(readFileSync(resolve(__dirname, '../src/routes/table.ts'), 'utf8'));
    expect(rows.map((row) => row.path)).toEqual(routes.map((route) => route.path));
    const module = (path: string) => rows.find((row) => row.path === path)?.module;
    expect(module('/rooms/explore')).toBe('pages/rooms');
    expect(module('/library')).toBe('pages/library');
    expect(module('/robots.txt')).toBe('pages/empty');
    expect(module('/:id/*')).toBe('pages/room');
  });
});
