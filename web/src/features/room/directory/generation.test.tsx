import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RouterProvider } from '../../../shared/router/components';
import { readGeneration, writeGeneration } from '../../../shared/storage/local';
import { byText, mountView } from '../../../test/dom';
import { route, setup } from '../../../test/router';
import { GENERATION_GONE, GenerationPage } from './GenerationPage';

let view: ReturnType<typeof mountView> | null = null;
beforeEach(() => {
  sessionStorage.clear();
  document.documentElement.dataset.shell = 'desktop';
});
afterEach(() => {
  view?.unmount();
  view = null;
});

async function progressPage(address: string, answer: unknown) {
  const polls: string[] = [];
  const { router } = setup(
    [
      route('/rooms/generations', { default: GenerationPage }),
      route('/resources/generations', {
        clientLoader: ({ request }) => (polls.push(new URL(request.url).search), answer),
      }),
      route('/rooms/create', {}),
      route('/:id', {}),
    ],
    address,
  );
  await router.start();
  view = mountView(
    <RouterProvider router={router}>
      <GenerationPage />
    </RouterProvider>,
  );
  return { router, polls, root: view.container };
}

describe('the generation progress page', () => {
  it('fails an id with a leading zero at once, and going back keeps the record of another generation', async () => {
    writeGeneration({ id: '5', prompt: 'Sunday jazz', roomType: 'MUSIC', createdAt: Date.now() });
    const { router, polls, root } = await progressPage('/rooms/generations?id=007&type=music', {});
    expect(root.textContent).toContain(GENERATION_GONE);
    expect(polls).toEqual([]);
    act(() => byText(root, 'Back to playlist prompt', 'button').click());
    await vi.waitFor(() => expect(router.getSnapshot().url).toBe('http://localhost:3018/rooms/create?ai=1'));
    expect(router.location().state).toEqual({ generationPrompt: '' });
    expect(readGeneration('MUSIC')?.id).toBe('5');
  });

  it('takes the prompt of its own record back to the prompt field and removes the record', async () => {
    writeGeneration({ id: '7', prompt: 'Lo-fi cooking videos', roomType: 'WATCH', createdAt: Date.now() });
    const { router, polls, root } = await progressPage('/rooms/generations?id=7&type=watch', { status: 'missing' });
    await vi.waitFor(() => expect(root.textContent).toContain(GENERATION_GONE));
    expect(polls).toEqual(['?id=7']);
    act(() => byText(root, 'Back to playlist prompt', 'button').click());
    await vi.waitFor(() => expect(router.getSnapshot().url).toBe('http://localhost:3018/rooms/create?ai=1&type=watch'));
    expect(router.location().state).toEqual({ generationPrompt: 'Lo-fi cooking videos' });
    expect(readGeneration('WATCH')).toBeNull();
  });

  it('opens the room once the generation names one, removing its record', async () => {
    writeGeneration({ id: '8', prompt: 'Synthwave', roomType: 'MUSIC', createdAt: Date.now() });
    const { router } = await progressPage('/rooms/generations?id=8', {
      id: '8',
      status: 'completed',
      roomId: 'night drive',
    });
    await vi.waitFor(() => expect(router.getSnapshot().url).toBe('http://localhost:3018/night%20drive'));
    expect(readGeneration('MUSIC')).toBeNull();
  });
});
