import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { installDesktop } from '../../../test/desktop';
import { mountView } from '../../../test/dom';
import { SERVICE_ORIGIN } from '../../../shared/api/serviceAddresses';
import { JoinCard } from './DesktopRoomView';
import { leavesPartyView, partyViewAddress, useCinemaMode } from './partyView';

function recordingWindow(answer: (on: boolean) => Promise<unknown>) {
  const calls: boolean[] = [];
  const win = Object.create(window) as Window;
  installDesktop(Object.freeze({ cinema: (on: boolean) => (calls.push(on), answer(on) as Promise<void>) }), win);
  return { win, calls };
}

function Cinema({ active, win }: { active: boolean; win: Window }) {
  useCinemaMode(active, win);
  return null;
}

describe('cinema mode with the party view', () => {
  let view: ReturnType<typeof mountView> | null = null;
  afterEach(() => {
    view?.unmount();
    view = null;
  });

  it('enters when the party view shows, leaves when it ends and when the view goes', () => {
    const { win, calls } = recordingWindow(() => Promise.resolve(true));
    view = mountView(<Cinema active={false} win={win} />);
    expect(calls).toEqual([]);
    act(() => view!.rerender(<Cinema active win={win} />));
    expect(calls).toEqual([true]);
    act(() => view!.rerender(<Cinema active win={win} />));
    expect(calls).toEqual([true]);
    act(() => view!.rerender(<Cinema active={false} win={win} />));
    expect(calls).toEqual([true, false]);
    act(() => view!.rerender(<Cinema active win={win} />));
    view.unmount();
    view = null;
    expect(calls).toEqual([true, false, true, false]);
  });

  it('ignores a bridge that refuses or throws, and a page without one', async () => {
    const refusing = recordingWindow(() => Promise.reject(new Error('Action unavailable for this window')));
    view = mountView(<Cinema active win={refusing.win} />);
    await act(async () => await Promise.resolve());
    view.unmount();
    expect(refusing.calls).toEqual([true, false]);
    const throwing = recordingWindow(() => {
      throw new Error('gone');
    });
    view = mountView(<Cinema active win={throwing.win} />);
    view.unmount();
    view = mountView(<Cinema active win={Object.create(window) as Window} />);
  });
});

describe('leaving the party view', () => {
  const field = (html: string) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.append(host);
    return host.firstElementChild!.querySelector('[data-target]') ?? host.firstElementChild!;
  };
  it.each([
    { name: 'Escape on the page', key: 'Escape', target: () => document.body, leaves: true },
    { name: 'Escape on a button', key: 'Escape', target: () => field('<button>x</button>'), leaves: true },
    { name: 'Escape on a slider', key: 'Escape', target: () => field('<input type="range">'), leaves: true },
    { name: 'Escape in a text field', key: 'Escape', target: () => field('<input type="text">'), leaves: false },
    { name: 'Escape in a search field', key: 'Escape', target: () => field('<input type="search">'), leaves: false },
    { name: 'Escape in a text area', key: 'Escape', target: () => field('<textarea></textarea>'), leaves: false },
    {
      name: 'Escape in an editable element',
      key: 'Escape',
      target: () => field('<div contenteditable="true"><span data-target>x</span></div>'),
      leaves: false,
    },
    { name: 'Shift+Escape', key: 'Escape', shift: true, target: () => document.body, leaves: false },
    { name: 'another key', key: 'Enter', target: () => document.body, leaves: false },
  ])('$name', ({ key, shift = false, target, leaves }) => {
    const event = {
      key,
      target: target(),
      defaultPrevented: false,
      altKey: false,
      ctrlKey: false,
      metaKey: false,
      shiftKey: shift,
    };
    expect(leavesPartyView(event)).toBe(leaves);
  });

  it.each([
    { pathname: '/r1', search: '?view=party', on: false, to: '/r1' },
    { pathname: '/r1/chat', search: '?a=1&view=party', on: false, to: '/r1/chat?a=1' },
    { pathname: '/r1', search: '', on: true, to: '/r1?view=party' },
    { pathname: '/r1', search: '?a=1', on: true, to: '/r1?a=1&view=party' },
  ])('$pathname$search with the party view $on', ({ pathname, search, on, to }) => {
    expect(partyViewAddress(pathname, search, on)).toBe(to);
  });
});

describe("the party view's join card", () => {
  it('shows the public link and the code that a phone scans to join', () => {
    const view = mountView(<JoinCard room={{ id: 'late night', name: 'Late Night', roomType: 'WATCH' }} />);
    expect(view.container.querySelector('[data-share-link]')?.textContent).toBe(`${SERVICE_ORIGIN}/late%20night`);
    const code = view.container.querySelector('[data-join-code]');
    expect(code?.getAttribute('aria-label')).toBe('Join Late Night');
    expect(code?.querySelector('svg path')).not.toBeNull();
    expect(view.text()).toContain('Watch room');
    view.unmount();
  });
});
