import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RouterProvider } from '../../../shared/router/components';
import { mountView } from '../../../test/dom';
import { route, setup } from '../../../test/router';
import { RESERVE_DELAY_MS, useNameReservation } from './reservation';

const held = (name: string) => ({
  checkedName: name,
  reservation: { name, token: `token-${name}`, expiresAt: '2999-01-01T00:00:00Z' },
});

/** Lets the router's promise steps that a timer or an answer started run to their end. */
async function settled() {
  for (let i = 0; i < 10; i++) await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
}

/** The create route: its loader counted, each reservation answered when the test says so. */
async function createRoute() {
  const posts: { name: string | null; answer(value: unknown): Promise<void> }[] = [];
  let loads = 0;
  const { router } = setup(
    [
      route(
        '/rooms/create',
        {
          clientLoader: () => ++loads,
          clientAction: async ({ request }) => {
            const form = await request.formData();
            return new Promise((resolve) =>
              posts.push({
                name: form.get('name') as string | null,
                answer: async (value) => {
                  await act(async () => resolve(value));
                  await settled();
                },
              }),
            );
          },
        },
        { clientAction: true },
      ),
    ],
    '/rooms/create',
  );
  await router.start();
  return { router, posts, loads: () => loads };
}

let view: ReturnType<typeof mountView> | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

async function typing() {
  vi.useFakeTimers();
  const service = await createRoute();
  let names: ReturnType<typeof useNameReservation> | null = null;
  function Probe({ name }: { name: string }) {
    names = useNameReservation(name);
    return null;
  }
  const tree = (name: string) => (
    <RouterProvider router={service.router}>
      <Probe name={name} />
    </RouterProvider>
  );
  view = mountView(tree(''));
  const type = (name: string) => act(() => view!.rerender(tree(name)));
  const wait = async (ms: number) => {
    await act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    await settled();
  };
  return { ...service, type, wait, names: () => names! };
}

describe('the name reservation of the create page', () => {
  it('asks 500 ms after the last change, for the trimmed name now in the field only, and reloads nothing', async () => {
    const { posts, type, wait, names, loads } = await typing();
    await type('Jaz');
    await wait(RESERVE_DELAY_MS - 100);
    await type(' Jazz ');
    expect(names().state).toBe('checking');
    await wait(RESERVE_DELAY_MS - 1);
    expect(posts).toHaveLength(0);
    await wait(1);
    expect(posts.map((post) => post.name)).toEqual(['Jazz']);

    // The field changed while the answer was on its way: that answer does not count.
    await type('Jazz Club');
    await posts[0]!.answer(held('Jazz'));
    expect(names()).toMatchObject({ state: 'checking', reservation: null });
    await wait(RESERVE_DELAY_MS);
    await posts[1]!.answer(held('Jazz Club'));
    expect(names()).toMatchObject({ state: 'available', reservation: { token: 'token-Jazz Club' } });
    expect(loads()).toBe(1);

    // Back to the held name: available at once, nothing asked.
    await type('Jazz Clu');
    await type('Jazz Club');
    expect(names().state).toBe('available');
    await wait(RESERVE_DELAY_MS);
    expect(posts).toHaveLength(3);
  });

  it.each([
    ['taken', { checkedName: 'Jazz', error: 'Name taken', roomNameUnavailable: true }],
    ['error', { checkedName: 'Jazz', error: 'Could not reserve this name' }],
  ])('shows a refused name as %s', async (state, answer) => {
    const { posts, type, wait, names } = await typing();
    await type('Jazz');
    await wait(RESERVE_DELAY_MS);
    await posts[0]!.answer(answer);
    expect(names()).toMatchObject({ state, error: answer.error, reservation: null });
  });

  it('reserves at once for a creation within 500 ms of typing, and answers that reservation', async () => {
    const { posts, type, names } = await typing();
    await type('Late Night');
    let token: string | undefined;
    await act(
      async () =>
        void names()
          .reserveNow()
          .then((reservation) => (token = reservation?.token)),
    );
    await settled();
    expect(posts.map((post) => post.name)).toEqual(['Late Night']);
    await posts[0]!.answer(held('Late Night'));
    expect(token).toBe('token-Late Night');
  });
});
