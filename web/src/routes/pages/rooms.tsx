import type { RouteModule } from '../../router/types';
import { Placeholder, titled } from './Placeholder';

export const create: RouteModule = {
  default: () => <Placeholder title="Create a room" />,
  meta: titled('Create a room | Quib'),
};

export const explore: RouteModule = {
  default: () => <Placeholder title="Explore rooms" />,
  meta: titled('Explore rooms | Quib'),
  shouldRevalidate: ({ currentUrl, nextUrl, defaultShouldRevalidate }) =>
    currentUrl.search !== nextUrl.search || defaultShouldRevalidate,
};

export const generations: RouteModule = {
  default: () => <Placeholder title="Generating your playlist" />,
  meta: titled('Generating | Quib'),
};
