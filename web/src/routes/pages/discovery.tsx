import type { RouteModule } from '../../router/types';
import { Placeholder, titled } from './Placeholder';

const feature = (title: string, heading: string): RouteModule => ({
  default: () => <Placeholder title={heading} />,
  meta: titled(`${title} | Quib`),
});

export const apps = feature('Apps and devices', 'Apps and devices');
export const cinema = feature('Cinema', 'Cinema');
export const listening = feature('Listening together', 'Listening together');
export const queue = feature('Shared queue', 'Shared queue');
export const rooms = feature('Music rooms', 'Music rooms');
export const videos = feature('Video queue', 'Video queue');
export const watching = feature('Watching together', 'Watching together');
