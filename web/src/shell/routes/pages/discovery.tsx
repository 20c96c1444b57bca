import { createReleaseCache } from '../../../features/discovery/apps';
import { AppsPage } from '../../../features/discovery/AppsPage';
import { FeaturePage, type Feature } from '../../../features/discovery/FeaturePage';
import * as features from '../../../features/discovery/features';
import type { LoaderArgs, RouteModule } from '../../../shared/router/types';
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
