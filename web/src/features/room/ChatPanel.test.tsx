import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { mountView } from '../../test/dom';
import type { RoomActionAnswer } from './actions';
import { ChatFeed } from './chatFeed';
import { ChatPanel } from './ChatPanel';
import { useRoomSession } from './session';

let unmount = () => {};
afterEach(() => {
  unmount();
  useRoomSession.getState().close();
});

describe('sending a chat message', () => {
  it.each([
    { name: 'a sent message clears the field', typedMeanwhile: null, answer: {}, field: '' },
    {
      name: 'what was typed while it was pending stays',
      typedMeanwhile: ' hello there and more',
      answer: {},
      field: 'and more',
    },
    { name: 'a field typed anew stays whole', typedMeanwhile: 'bye', answer: {}, field: 'bye' },
    {
      name: 'a refused message stays, with the error',
      typedMeanwhile: null,
      answer: { error: 'Slow down.' },
      field: 'hello there',
    },
  ])('$name', async ({ typedMeanwhile, answer, field }) => {
    let answerSend: (answer: RoomActionAnswer) => void = () => undefined;
    const sent: unknown[] = [];
    useRoomSession.getState().open('r', (payload) => {
      sent.push(payload);
      return new Promise((resolve) => (answerSend = resolve));
    });
    const feed = new ChatFeed();
    const view = mountView(
      <ChatPanel feed={feed} connection={{ connected: true, reconnecting: false }} restricted={false} />,
    );
    unmount = view.unmount;
    const input = view.container.querySelector<HTMLInputElement>('input[name="text"]')!;
    const type = (text: string) =>
      act(() => {
        input.value = text;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    type(' hello there ');
    act(
      () =>
        void view.container
          .querySelector('form')!
          .dispatchEvent(new Event('submit', { cancelable: true, bubbles: true })),
    );
    expect(sent).toEqual([{ intent: 'sendMessage', text: 'hello there' }]);
    if (typedMeanwhile !== null) type(typedMeanwhile);
    await act(async () => answerSend({ intent: 'sendMessage', ...answer }));
    expect(input.value.trim()).toBe(field);
    expect(view.container.querySelector('[role="alert"]')?.textContent ?? null).toBe(answer.error ?? null);
  });
});
