import { CreatePage } from '../../../features/room/directory/CreatePage';
import { createAction, createLoader } from '../../../features/room/directory/createRoute';
import { ExplorePage } from '../../../features/room/directory/ExplorePage';
import { exploreLoader, exploreShouldRevalidate } from '../../../features/room/directory/exploreRoute';
import { GenerationPage } from '../../../features/room/directory/GenerationPage';
import type { RouteModule } from '../../../shared/router/types';
import { titled } from './meta';

export const create: RouteModule = {
  default: CreatePage,
  clientLoader: createLoader,
  clientAction: createAction,
  meta: titled('Create a room | Quib'),
};

export const explore: RouteModule = {
  default: ExplorePage,
  clientLoader: (args) => exploreLoader(args),
  meta: titled('Explore rooms | Quib'),
  shouldRevalidate: exploreShouldRevalidate,
};

export const generations: RouteModule = {
  default: GenerationPage,
  meta: titled('Generating your playlist | Quib', 'noindex, nofollow'),
};
