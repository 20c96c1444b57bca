import type { RouteModule } from '../../router/types';
import { Placeholder, titled } from './Placeholder';

// The home page and the two settings pages share one module, as they share their forms.

export const home: RouteModule = {
  default: () => <Placeholder title="Quib" />,
  meta: titled('Quib | Shared Music Queue & Listening Rooms'),
};

export const agents: RouteModule = {
  default: () => <Placeholder title="AI agent access" />,
  meta: titled('AI agent access | Quib', 'noindex, follow'),
};

export const device: RouteModule = {
  default: () => <Placeholder title="Personal settings" />,
  meta: titled('Personal settings | Quib', 'noindex, follow'),
};
