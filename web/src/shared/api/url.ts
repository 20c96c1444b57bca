import * as v from 'valibot';
import { ConstructURLError } from './errors';
import { check } from './validate';

export type PathValue = string | number | boolean;

export interface UrlParams {
  $search?: unknown;
  $path?: unknown;
  [name: string]: unknown;
}

export type Built = readonly [ConstructURLError | Error, null] | readonly [null, string];

/** Folds runs of slashes, except the pair after a scheme's ":". */
export function foldSlashes(url: string): string {
  return url.replace(/([^:/])\/{2,}/g, '$1/');
}

function isPathValue(value: unknown): value is PathValue {
  return typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean';
}

function fill(path: string, name: string, value: unknown): string {
  return path.split(`{${name}}`).join(encodeURIComponent(String(value)));
}

export interface BuildUrlInput {
  base: string;
  path: string;
  params?: UrlParams | undefined;
  searchSchema?: v.GenericSchema | undefined;
  validate: boolean;
}

export function buildUrl({ base, path, params, searchSchema, validate }: BuildUrlInput): Built {
  let rest = path.startsWith('/') ? path.slice(1) : path;
  if (!params) {
    if (/[{}]/.test(rest)) return [new ConstructURLError('error constructing URL, path contains {}'), null];
    return [null, `${base}/${rest}`];
  }

  const query = new URLSearchParams();
  let search = params.$search;
  if (search !== undefined && validate && searchSchema) {
    const [error, value] = check(searchSchema, search, 'error validating search params');
    if (error) return [new ConstructURLError('error extracting search params', { cause: error }), null];
    search = value;
  }
  if (search && typeof search === 'object') {
    for (const [key, value] of Object.entries(search)) {
      if (value !== null && value !== undefined) query.append(key, String(value));
    }
  }

  if (params.$path !== undefined && params.$path !== null) {
    if (typeof params.$path !== 'object' || Array.isArray(params.$path)) {
      return [new ConstructURLError('error $path validation failed'), null];
    }
    for (const [key, value] of Object.entries(params.$path)) {
      if (!isPathValue(value)) return [new ConstructURLError('error $path validation failed'), null];
      rest = fill(rest, key, value);
    }
  }

  for (const [key, value] of Object.entries(params)) {
    if (key === '$search' || key === '$path') continue;
    if (isPathValue(value)) rest = fill(rest, key, value);
  }

  const text = query.toString();
  const result = text ? `${rest}?${text}` : rest;
  if (/[{}]/.test(result)) return [new ConstructURLError('error constructing URL, remaining contains {}'), null];
  return [null, `${base}/${result}`];
}
