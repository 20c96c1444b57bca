import { afterEach, describe, expect, it } from 'vitest';
import { act } from 'preact/test-utils';
import { mountView } from '../../test/dom';
import { documentTitle, useDocumentTitle } from './documentTitle';

describe('documentTitle', () => {
  it.each([
    ['/library', '', null, 'Discover'],
    ['/library', '?tab=discover', 'Jazz', 'Discover'],
    ['/library', '?tab=recent', null, 'Recent Rooms'],
    ['/library', '?tab=favourites', null, 'Favourite Rooms'],
    ['/library', '?tab=mine&q=x', null, 'My Rooms'],
    ['/library', '?tab=bogus', null, 'Discover'],
    ['/rooms/create', '?ai=1', 'Jazz', 'New Room · Quib'],
    ['/preferences', '', 'Jazz', 'Settings'],
    ['/jazz', '', '  Late \n\t Night   Jazz ', 'Late Night Jazz'],
    ['/jazz', '', '   ', 'Quib'],
    ['/jazz', '', null, 'Quib'],
    ['/', '', undefined, 'Quib'],
  ])('%s%s with room %j', (path, search, room, expected) => {
    expect(documentTitle(path, search, room)).toBe(expected);
  });
});

describe('useDocumentTitle', () => {
  let unmount = () => {};
  afterEach(() => unmount());

  function Title({ title }: { title: string }) {
    useDocumentTitle(title);
    return null;
  }

  it('puts the title back when something else writes the head', async () => {
    const view = mountView(<Title title="Late  Night" />);
    unmount = view.unmount;
    expect(document.title).toBe('Late Night');
    await act(async () => {
      document.title = 'Something else';
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(document.title).toBe('Late Night');
  });
});
