// The route-data endpoint "/_nuvas?url=…": JSON route data, JSON errors, and
// redirects in the "X-_nuvas-Redirect" header.
const POLICY_PAGES = {
  '/privacy-policy': 'Privacy policy',
  '/security': 'Security',
  '/terms-of-service': 'Terms of service',
};

// Paths whose routes load data from the service and have nothing to say here.
const EMPTY_DATA = new Set(['/', '/library', '/preferences', '/callback', '/resources/root', '/resources/rooms',
  '/resources/suggestions', '/rooms/create', '/rooms/explore', '/settings/agents', '/settings/device']);

// The redirect's own status (301, 302) is not carried: the page follows every
// endpoint redirect as a 303.
const redirect = (location) => ({ status: 204, headers: [['X-_nuvas-Redirect', location]] });

const SYSTEMS = { linux: 'Linux', windows: 'Windows', darwin: 'macOS' };

// The apps page's current desktop release: the one the update manifest offers, with a download per
// platform entry ("linux-x86_64-appimage" reads as Linux, AppImage, x86_64).
function desktopRelease(manifest) {
  if (!manifest?.version) return null;
  const downloads = Object.entries(manifest.platforms ?? {}).flatMap(([key, entry]) => {
    const [os, arch, ...kind] = key.split('-');
    if (!SYSTEMS[os] || typeof entry?.url !== 'string') return [];
    const label = `${SYSTEMS[os]}${kind.length ? ' ' + kind.join(' ').replace(/^appimage$/, 'AppImage') : ''} (${arch})`;
    return [{ system: os === 'darwin' ? 'macos' : os, label, url: entry.url }];
  });
  return { version: manifest.version, publishedAt: manifest.pub_date ?? null, downloads };
}

function builtIn(api, url) {
  const path = url.pathname;
  const parts = path.split('/').filter(Boolean);
  if (parts[0] === 'features' && parts.length >= 2) {
    return redirect(parts.slice(2).join('/') === 'settings/device' ? '/settings/device' : '/');
  }
  if (parts[0] === 'rooms' && !['create', 'explore', 'generations'].includes(parts[1] ?? 'create')) {
    return redirect('/' + encodeURIComponent(decodeURIComponent(parts[1])) + url.search);
  }
  if (path === '/discovery/apps') return { release: desktopRelease(api.state.updateManifest) };
  if (POLICY_PAGES[path]) return { title: POLICY_PAGES[path], content: `# ${POLICY_PAGES[path]}\n\nStand-in text.` };
  if (EMPTY_DATA.has(path) || path.startsWith('/discovery/') || path.startsWith('/resources/')) return {};
  if (parts.length >= 1) {
    const room = api.state.rooms.get(decodeURIComponent(parts[0]));
    if (room) {
      return {
        room: api.state.roomRecord(room),
        playlistItems: room.queue.map((i) => api.state.itemRecord(room, i)),
        playback: api.state.playbackRecord(room),
      };
    }
  }
  return { status: 404, json: { error: 'Not Found' } };
}

export function routeData(api, req, query) {
  const raw = query.get('url');
  if (raw === null || !raw.startsWith('/') || raw.startsWith('//')) {
    return { status: 400, json: { error: 'Invalid route URL' } };
  }
  const url = new URL(raw, 'http://route');
  const seeded = api.state.routeData.get(raw) ?? api.state.routeData.get(url.pathname);
  if (seeded) {
    if (seeded.redirect !== undefined) return redirect(seeded.redirect);
    return { status: seeded.status ?? 200, json: seeded.json ?? {}, headers: seeded.headers ?? [] };
  }
  const out = builtIn(api, url);
  if (req.method !== 'GET' && req.method !== 'HEAD' && !out.status) return { status: 405, json: { error: 'No action' } };
  return out;
}
