import { describe, expect, it } from 'vitest';
import { json } from '../../test/fetch';
import { route, setup } from '../../test/router';

describe('values', () => {
  it.each([
    ['an answer with a JSON body', () => json({ a: 1 }), { data: { a: 1 } }],
    [
      'an error answer',
      () => new Response('Gone away', { status: 410, statusText: 'Gone' }),
      { error: expect.objectContaining({ message: 'Gone away', status: 410, statusText: 'Gone' }) },
    ],
    [
      'a described error',
      () => ({ __routeError: { message: 'Nope', status: 403, statusText: 'Forbidden' } }),
      { error: expect.objectContaining({ message: 'Nope', status: 403 }) },
    ],
    ['nested promises', () => ({ list: Promise.resolve([1, 2]) }), { data: { list: [1, 2] } }],
    [
      'a thrown error',
      () => {
        throw new Error('broke');
      },
      { error: expect.objectContaining({ message: 'broke' }) },
    ],
  ])('%s', async (_label, clientLoader, expected) => {
    const { router } = setup([route('/', { clientLoader })]);
    await router.start();
    expect(router.getSnapshot()).toMatchObject(expected);
  });
});
