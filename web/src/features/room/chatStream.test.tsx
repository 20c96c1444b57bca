import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockFetch, pushStream } from '../../test/fetch';
import { mountView } from '../../test/dom';
import { ChatPanel } from './ChatPanel';
import { useChatStream } from './chatStream';

/** Lets `ms` of fake time pass inside act, so what it sets off renders. */
const pass = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const message = (n: number) => ({
  id: `m${n}`,
  userId: 'u1',
  name: 'Ann',
  isAdmin: false,
  kind: 'chat',
  text: `text ${n}`,
  createdAt: n,
});

describe('the chat stream', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('renders only the chat panel for each message, not the view that holds the stream', async () => {
    const stream = pushStream();
    const { requests } = mockFetch(() => stream.response());
    let holderRenders = 0;
    function Holder({ panel }: { panel: boolean }) {
      holderRenders += 1;
      const chat = useChatStream('r1', true);
      return panel ? <ChatPanel feed={chat.feed} connection={chat.connection} restricted={false} /> : null;
    }
    const view = mountView(<Holder panel />);
    await pass(3_000);
    expect(requests.map((r) => r.url)).toEqual([expect.stringContaining('/rooms/r1/messages')]);
    stream.push(`event: connected\ndata: {"time":1}\n\n`);
    await pass(10);
    const before = holderRenders;

    const deliver = async (from: number, to: number) => {
      for (let n = from; n <= to; n++) {
        stream.push(`event: message\ndata: ${JSON.stringify(message(n))}\n\n`);
        await pass(200);
      }
    };
    await deliver(1, 20);
    expect(view.container.querySelectorAll('[data-message]')).toHaveLength(20);
    expect(holderRenders).toBe(before);

    // With the panel closed the stream still fills the feed, and nothing renders at all.
    view.rerender(<Holder panel={false} />);
    await pass(10);
    const closed = holderRenders;
    await deliver(21, 40);
    expect(holderRenders).toBe(closed);
    view.unmount();
  });
});
