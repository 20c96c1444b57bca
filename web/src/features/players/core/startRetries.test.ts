import { describe, expect, it } from 'vitest';
import { KickGate, needsKick, startStep, type PlayerState } from './startRetries';

describe('the start loop', () => {
  it.each<[PlayerState, ReturnType<typeof startStep>, boolean]>([
    ['playing', 'stop', false],
    ['buffering', 'wait', false],
    ['paused', 'play', false],
    ['cued', 'kick', true],
    ['unstarted', 'kick', true],
    ['ended', 'kick', false],
    ['other', 'kick', false],
  ])('%s: %s (a reported state kicks: %s)', (state, step, kicks) => {
    expect(startStep(state)).toBe(step);
    expect(needsKick(state)).toBe(kicks);
  });
});

describe('kicks', () => {
  const limits = { gapMs: 800, limit: 12 };
  /** Tries a kick every `everyMs` for `forMs`; returns how many went. */
  const kicks = (gate: KickGate, unlimited: boolean, everyMs: number, forMs: number, start = 100_000) => {
    let count = 0;
    for (let now = start; now < start + forMs; now += everyMs) if (gate.take(now, unlimited)) count++;
    return count;
  };

  it.each([
    { name: 'one per gap', unlimited: true, everyMs: 200, forMs: 8_000, count: 10 },
    { name: 'at most twelve per video', unlimited: false, everyMs: 800, forMs: 60_000, count: 12 },
    { name: 'without end on the desktop', unlimited: true, everyMs: 800, forMs: 60_000, count: 75 },
  ])('$name', ({ unlimited, everyMs, forMs, count }) => {
    expect(kicks(new KickGate(limits), unlimited, everyMs, forMs)).toBe(count);
  });

  it('gives a new video the full number, still one per gap', () => {
    const gate = new KickGate(limits);
    kicks(gate, false, 800, 60_000);
    gate.renew();
    expect([gate.take(160_000, false), gate.take(160_100, false)]).toEqual([true, false]);
    expect(kicks(gate, false, 800, 60_000, 161_000)).toBe(11);
  });
});
