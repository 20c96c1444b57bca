import { describe, expect, it } from 'vitest';
import { splitRoomPath, toggleInspectorPanel, type InspectorPanel } from './inspector';

describe('inspector panel toggles', () => {
  it.each<{
    name: string;
    target: InspectorPanel;
    open: boolean;
    pathname: string;
    search?: string;
    expected: { open: boolean; to: string | null };
  }>([
    {
      name: 'the shown chat closes the inspector',
      target: 'chat',
      open: true,
      pathname: '/r1/chat',
      expected: { open: false, to: null },
    },
    {
      name: 'the shown queue closes the inspector',
      target: 'queue',
      open: true,
      pathname: '/r1',
      expected: { open: false, to: null },
    },
    {
      name: 'a closed inspector on that panel only opens',
      target: 'people',
      open: false,
      pathname: '/r1/people',
      expected: { open: true, to: null },
    },
    {
      name: 'chat from the queue',
      target: 'chat',
      open: true,
      pathname: '/r1',
      search: '?view=party',
      expected: { open: true, to: '/r1/chat?view=party' },
    },
    {
      name: 'the queue from people drops the panel',
      target: 'queue',
      open: true,
      pathname: '/r1/people',
      expected: { open: true, to: '/r1' },
    },
    {
      name: 'a closed inspector opens on another panel',
      target: 'people',
      open: false,
      pathname: '/r1/chat',
      expected: { open: true, to: '/r1/people' },
    },
    {
      name: 'a sub-path after the panel is kept',
      target: 'people',
      open: true,
      pathname: '/r1/chat/remote',
      search: '?a=1',
      expected: { open: true, to: '/r1/people/remote?a=1' },
    },
    {
      name: 'a sub-path without a panel is kept',
      target: 'chat',
      open: true,
      pathname: '/r1/settings/',
      expected: { open: true, to: '/r1/chat/settings' },
    },
    {
      name: 'the queue from chat keeps the sub-path',
      target: 'queue',
      open: true,
      pathname: '/r1/chat/remote',
      expected: { open: true, to: '/r1/remote' },
    },
  ])('$name', ({ target, open, pathname, search = '', expected }) => {
    expect(toggleInspectorPanel(target, { roomId: 'r1', open, pathname, search })).toEqual(expected);
  });

  it('reads the panel of an encoded room id', () => {
    expect(splitRoomPath({ roomId: 'a b', pathname: '/a%20b/people' })).toEqual({ panel: 'people', rest: '' });
    expect(splitRoomPath({ roomId: 'a b', pathname: '/a%20b/add' })).toEqual({ panel: 'queue', rest: 'add' });
  });
});
