import type { RouteModule } from '../../../shared/router/types';

/** Routes that only the service answers (robots.txt and the like); the page has nothing to add. */
const empty: RouteModule = {};
export default empty;
