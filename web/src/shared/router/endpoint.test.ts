import { describe, expect, it } from 'vitest';
import { json, mockFetch } from '../../test/fetch';
import { ORIGIN, route, setup } from '../../test/router';

describe('data endpoint answers', () => {
  it.each([
    ['a JSON error', json({ error: 'Not Found' }, 404), 'Not Found', 404],
    ['an error without text', json({}, 500), 'Route request failed', 500],
    ['invalid JSON', new Response('<html>', { status: 200 }), 'Route data could not be read', 200],
    [
      'an error page that is not JSON',
      new Response('<html>Bad gateway</html>', { status: 502 }),
      'Route request failed',
      502,
    ],
  ])('%s fails the route', async (_label, reply, message, status) => {
    mockFetch(reply);
    const { router } = setup([route('/', {}), route('/security', {}, { loader: true })]);
    await router.start();
    await router.navigate('/security?x=1');
    expect(router.getSnapshot().error).toMatchObject({ message, status });
  });

  it('asks with the path and query of the route, same-origin, with the signal', async () => {
    const { requests } = mockFetch(json({ title: 'Privacy' }));
    const { router } = setup([route('/privacy-policy', {}, { loader: true })], '/privacy-policy');
    await router.start();
    expect(requests[0]!.url).toBe(`${ORIGIN}/_nuvas?url=%2Fprivacy-policy`);
    expect(requests[0]!.init.credentials).toBe('same-origin');
    expect(requests[0]!.init.signal).toBeInstanceOf(AbortSignal);
  });

  it('refuses a route address starting "//"', async () => {
    const { requests } = mockFetch(json({}));
    const { router } = setup([route('/*', {}, { loader: true })], '//evil/x');
    await router.start();
    expect(router.getSnapshot().error).toMatchObject({ message: 'Invalid route URL' });
    expect(requests).toHaveLength(0);
  });
});
