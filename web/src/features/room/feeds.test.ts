import { describe, expect, it } from 'vitest';
import type { ChatMessage, RestrictionEntry } from '../../shared/api/records';
import { ChatFeed, REDACTED_TEXT, shownMessage } from './chatFeed';
import { restrictionLabel } from './restrictions';
import { renderedRows, visibleRows } from './virtualQueue';

const message = (id: string, createdAt = 2_000, fields: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  userId: 'u1',
  name: 'Ann',
  isAdmin: false,
  kind: 'chat',
  text: `text ${id}`,
  createdAt,
  ...fields,
});
const entry = (fields: Partial<RestrictionEntry>): RestrictionEntry => ({
  action: 'timeout',
  userId: 'u1',
  name: 'Ann',
  expiresAt: 10_000,
  redactedAt: 5_000,
  bannedAt: 5_000,
  ...fields,
});

describe('restriction label', () => {
  it.each([
    { name: 'a ban', entry: entry({ action: 'ban' }), now: 0, label: 'Banned' },
    { name: '65 s left', entry: entry({ expiresAt: 65_000 }), now: 0, label: 'Timed out · 1:05' },
    {
      name: 'a part second counts as a second',
      entry: entry({ expiresAt: 1_200 }),
      now: 1_000,
      label: 'Timed out · 0:01',
    },
    { name: 'an expired timeout', entry: entry({ expiresAt: 1_000 }), now: 1_000, label: null },
    { name: 'no entry', entry: null, now: 0, label: null },
  ])('$name', ({ entry: e, now, label }) => {
    expect(restrictionLabel(e, now)).toBe(label);
  });
});

describe('ChatFeed', () => {
  it('shows a message delivered twice once and keeps the last 500', () => {
    const feed = new ChatFeed(1_000);
    expect(feed.add(message('m0'))).toBe(true);
    expect(feed.add(message('m0'))).toBe(false);
    for (let n = 1; n <= 500; n++) feed.add(message(`m${n}`));
    expect(feed.state.messages).toHaveLength(500);
    expect(feed.state.messages[0]!.id).toBe('m1');
  });

  it('counts unread messages newer than the feed while closed; opening clears them', () => {
    const feed = new ChatFeed(1_000);
    feed.add(message('old', 500));
    feed.add(message('new', 1_500));
    expect(feed.state.unread).toBe(1);
    feed.setOpen(true);
    feed.add(message('seen', 1_600));
    expect(feed.state.unread).toBe(0);
  });

  it('forgets the oldest seen id after 1,000', () => {
    const feed = new ChatFeed();
    for (let n = 0; n <= 1_000; n++) feed.add(message(`m${n}`));
    expect(feed.add(message('m0'))).toBe(true);
    expect(feed.add(message('m1000'))).toBe(false);
  });
});

describe('redaction', () => {
  it.each([
    { name: 'after a finished timeout', msg: message('a', 11_000), e: entry({}), text: 'text a', shownName: 'Ann' },
    { name: 'during the timeout', msg: message('b', 6_000), e: entry({}), text: REDACTED_TEXT, shownName: 'Ann' },
    {
      name: 'before the ban',
      msg: message('c', 4_000),
      e: entry({ action: 'ban' }),
      text: REDACTED_TEXT,
      shownName: 'BANNED',
    },
    {
      name: 'at the moment of banning',
      msg: message('d', 5_000),
      e: entry({}),
      text: REDACTED_TEXT,
      shownName: 'BANNED',
    },
    {
      name: 'an activity line',
      msg: message('e', 4_000, { kind: 'added' }),
      e: entry({ action: 'ban' }),
      text: 'text e',
      shownName: 'Ann',
    },
  ])('$name', ({ msg, e, text, shownName }) => {
    expect(shownMessage(msg, e)).toMatchObject({ text, name: shownName });
  });
});

describe('virtual queue', () => {
  it.each([
    { name: 'top of a long list', count: 100, top: 0, view: 290, visible: [0, 5], rendered: [0, 9] },
    { name: 'scrolled', count: 100, top: 580, view: 290, visible: [10, 15], rendered: [6, 19] },
    { name: 'scrolled past the end is clamped', count: 10, top: 9_999, view: 290, visible: [5, 10], rendered: [1, 10] },
    { name: 'a list shorter than the view', count: 3, top: 0, view: 290, visible: [0, 3], rendered: [0, 3] },
  ])('$name', ({ count, top, view, visible, rendered }) => {
    const v = visibleRows(count, top, view);
    const r = renderedRows(count, top, view);
    expect([v.start, v.end]).toEqual(visible);
    expect([r.start, r.end]).toEqual(rendered);
  });

  it('guesses six rows each side of a 640 px view before it is measured', () => {
    expect(renderedRows(100, 0, null)).toEqual({ start: 0, end: 18 });
  });

  it('keeps a range that still covers the view and moves one that does not', () => {
    const first = renderedRows(100, 580, 290);
    expect(renderedRows(100, 600, 290, first)).toBe(first);
    expect(renderedRows(100, 1_200, 290, first)).not.toBe(first);
  });
});
