import { CreatePage } from '../../rooms/CreatePage';
import { createAction, createLoader } from '../../rooms/createRoute';
import { ExplorePage } from '../../rooms/ExplorePage';
import { exploreLoader, exploreShouldRevalidate } from '../../rooms/exploreRoute';
import { GenerationPage } from '../../rooms/GenerationPage';
import type { RouteModule } from '../../router/types';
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
