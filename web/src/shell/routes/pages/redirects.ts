import type { RouteModule } from '../../../shared/router/types';
import { permanentRedirect, redirect } from '../../../shared/router/values';
import { roomPath } from '../../../shared/storage/reminder';

export const featureDevice: RouteModule = { clientLoader: () => permanentRedirect('/settings/device') };
export const feature: RouteModule = { clientLoader: () => permanentRedirect('/') };

/** "/rooms/<id>" is an older spelling of the room's own address. */
export const roomAlias: RouteModule = {
  clientLoader: ({ request, params }) => {
    const id = params.id;
    if (!id) return redirect('/');
    return redirect(`${roomPath(id)}${new URL(request.url).search}`);
  },
  // The room's own action: the address is the room's under another spelling.
  clientAction: (args) => import('./room').then((room) => room.clientAction(args)),
};
