import { createReleaseCache } from '../../discovery/apps';
import { AppsPage } from '../../discovery/AppsPage';
import { FeaturePage, type Feature } from '../../discovery/FeaturePage';
import * as features from '../../discovery/features';
import type { LoaderArgs, RouteModule } from '../../router/types';
import { titled } from './meta';

const feature = (content: Feature): RouteModule => ({
  default: () => <FeaturePage feature={content} />,
  meta: titled(`${content.title} | Quib`),
});

const release = createReleaseCache();

export const apps: RouteModule = {
  default: AppsPage,
  clientLoader: ({ serverLoader }: LoaderArgs) => release(serverLoader ?? (() => Promise.resolve(null))),
  meta: titled('Apps and devices | Quib'),
};
export const cinema = feature(features.cinema);
export const listening = feature(features.listening);
export const queue = feature(features.queue);
export const rooms = feature(features.rooms);
export const videos = feature(features.videos);
export const watching = feature(features.watching);
