import { describe, expect, it, vi } from 'vitest';
import { listenForSignIn, reportSignIn } from './callback';

const ORIGIN = 'http://localhost:3018';

describe('sign-in callback', () => {
  function popup(opener: { postMessage: ReturnType<typeof vi.fn> } | null) {
    return { opener, close: vi.fn(), location: { origin: ORIGIN } } as unknown as Window & {
      close: ReturnType<typeof vi.fn>;
    };
  }

  it('tells its opener, on this origin only, and closes', () => {
    const opener = { postMessage: vi.fn() };
    const win = popup(opener);
    expect(reportSignIn(win, new URLSearchParams('provider=youtube&status=success'))).toBe(true);
    expect(opener.postMessage).toHaveBeenCalledWith({ type: 'oauth-success', provider: 'youtube' }, ORIGIN);
    expect(win.close).toHaveBeenCalled();
  });

  it.each([
    ['no opener', null, 'provider=youtube&status=success'],
    ['a failed sign-in', { postMessage: vi.fn() }, 'provider=youtube&status=error'],
    ['no provider', { postMessage: vi.fn() }, 'status=success'],
  ])('only warns with %s', (_label, opener, search) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(reportSignIn(popup(opener), new URLSearchParams(search))).toBe(false);
    if (opener) expect(opener.postMessage).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalled();
  });

  it.each([
    [location.origin, { type: 'oauth-success', provider: 'soundcloud' }, ['soundcloud']],
    ['https://evil.example', { type: 'oauth-success', provider: 'soundcloud' }, []],
    [location.origin, { type: 'other', provider: 'soundcloud' }, []],
  ])('the opener takes a message from %s: %j', (origin, data, seen) => {
    const signedIn: string[] = [];
    const stop = listenForSignIn((provider) => signedIn.push(provider));
    window.dispatchEvent(new MessageEvent('message', { origin, data }));
    stop();
    expect(signedIn).toEqual(seen);
  });
});
