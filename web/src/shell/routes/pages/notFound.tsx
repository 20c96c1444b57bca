import { routeError } from '../../../shared/router/values';
import { titled } from './meta';

export function clientLoader(): never {
  throw routeError('Not Found', 404);
}

export const meta = titled('Page Not Found | Quib', 'noindex');
