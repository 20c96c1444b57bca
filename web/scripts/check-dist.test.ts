import { describe, expect, it } from 'vitest';
import { checkOutput } from './check-dist.mjs';

const pages = ['/index.html', '/tray.html', '/_nuvas-manifest.json'];

describe('build output names', () => {
  it('accepts the pages and hashed assets', () => {
    expect(checkOutput([...pages, '/assets/Ab_9-xYz.js', '/assets/BG0sjoCf.css', '/favicon.svg'])).toEqual([]);
  });

  it.each([
    ['a name with a longer hash', '/assets/Ab_9-xYz1.js'],
    ['a name with another character', '/assets/Ab.9-xYz.js'],
    ['a named chunk', '/assets/index-Ab_9-xYz.js'],
    ['a source map', '/assets/Ab_9-xYz.js.map'],
    ['a compressed copy', '/index.html.gz'],
    ['a file without a dot', '/.well-known/apple-app-site-association'],
  ])('refuses %s', (_label, path) => {
    expect(checkOutput([...pages, path])).not.toEqual([]);
  });

  it('requires both pages and the deployment manifest', () => {
    expect(checkOutput(['/index.html'])).toEqual(['/tray.html: missing', '/_nuvas-manifest.json: missing']);
  });
});
