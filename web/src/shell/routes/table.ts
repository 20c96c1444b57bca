import type { RouteDefinition, RouteFlags, RouteModule } from '../../shared/router/types';
import { DATA_ENDPOINT } from '../../shared/router/endpoint';

/** The fixed token of the casting receiver's resource route. */
export const TV_TOKEN = '7f3c9a41d2e85b06c4a1f9e37d20b58c';

type Loader = () => Promise<RouteModule>;

// Routes that share a file each take their own export of it.
const pick = <M, K extends keyof M>(load: () => Promise<M>, name: K): Loader => () =>
  load().then((m) => m[name] as RouteModule);

const emptyModule: Loader = () => import('./pages/empty').then((m) => m.default);
const discovery = (name: 'apps' | 'cinema' | 'listening' | 'queue' | 'rooms' | 'videos' | 'watching') => pick(() => import('./pages/discovery'), name);
type ResourceName = 'agents' | 'generations' | 'playbacks' | 'players' | 'profile' | 'reactions' | 'recents' | 'remotes' | 'rooms' | 'root' | 'statistics' | 'suggestions';
const resource = (name: ResourceName) => pick(() => import('./pages/resources'), name);
const rooms = (name: 'create' | 'explore' | 'generations') => pick(() => import('./pages/rooms'), name);
const home = (name: 'home' | 'agents' | 'device') => pick(() => import('./pages/home'), name);
const policy = (name: 'privacy' | 'security' | 'terms') => pick(() => import('./pages/policy'), name);
const redirects = (name: 'featureDevice' | 'feature' | 'roomAlias') => pick(() => import('./pages/redirects'), name);

const L = { loader: true } as const;
const A = { clientAction: true } as const;
const M = { meta: true } as const;
const S = { shouldRevalidate: true } as const;
const E = { ErrorBoundary: true } as const;
const P = { pageLoader: true } as const;

function row(path: string, flags: RouteFlags, module: Loader): RouteDefinition {
  return { id: path, path, dataEndpoint: DATA_ENDPOINT, ...flags, module };
}

/** Every address the pages can show, in matching order: the first match wins. */
export const routes: readonly RouteDefinition[] = [
  row(`/resources/tv/${TV_TOKEN}`, L, emptyModule),
  row('/.well-known/security.txt', L, emptyModule),
  row('/discovery/apps', { ...L, ...M }, discovery('apps')),
  row('/discovery/cinema', M, discovery('cinema')),
  row('/discovery/listening', M, discovery('listening')),
  row('/discovery/queue', M, discovery('queue')),
  row('/discovery/rooms', M, discovery('rooms')),
  row('/discovery/videos', M, discovery('videos')),
  row('/discovery/watching', M, discovery('watching')),
  row('/resources/agents', A, resource('agents')),
  row('/resources/generations', {}, resource('generations')),
  row('/resources/playbacks', {}, resource('playbacks')),
  row('/resources/players', {}, resource('players')),
  row('/resources/profile', A, resource('profile')),
  row('/resources/reactions', A, resource('reactions')),
  row('/resources/recents', {}, resource('recents')),
  row('/resources/remotes', { ...A, ...S }, resource('remotes')),
  row('/resources/rooms', L, resource('rooms')),
  row('/resources/root', L, resource('root')),
  row('/resources/statistics', {}, resource('statistics')),
  row('/resources/suggestions', L, resource('suggestions')),
  row('/rooms/create', { ...L, ...A, ...M }, rooms('create')),
  row('/rooms/explore', { ...L, ...M, ...S }, rooms('explore')),
  row('/rooms/generations', M, rooms('generations')),
  row('/settings/agents', { ...L, ...A, ...M, ...S }, home('agents')),
  row('/settings/device', { ...L, ...A, ...M, ...S }, home('device')),
  row('/', { ...L, ...A, ...M, ...S }, home('home')),
  row('/callback', P, () => import('./pages/callback')),
  row('/faq', M, () => import('./pages/faq')),
  row('/faq.md', L, emptyModule),
  row('/library', P, () => import('./pages/library')),
  row('/llms.txt', L, emptyModule),
  row('/preferences', P, () => import('./pages/preferences')),
  row('/privacy-policy', { ...L, ...M, ...S }, policy('privacy')),
  row('/robots.txt', L, emptyModule),
  row('/security', { ...L, ...M, ...S }, policy('security')),
  row('/sitemap.xml', L, emptyModule),
  row('/terms-of-service', { ...L, ...M, ...S }, policy('terms')),
  row('/features/:experience/settings/device', L, redirects('featureDevice')),
  row('/features/:experience', L, redirects('feature')),
  row('/rooms/:id', { ...L, ...A }, redirects('roomAlias')),
  row('/:id/*', { ...L, ...A, ...M, ...S, ...E }, () => import('./pages/room')),
  row('/*', { ...L, ...M }, () => import('./pages/notFound')),
];
