import { describe, expect, it } from 'vitest';
import { ProgressWatch } from './progress';

const limits = { abandonMs: 2_000, stepMaxMs: 1_000 };

/** Answers a check every 500 ms with each [paused, position]; returns `playing` after each answer. */
function run(watch: ProgressWatch, answers: [boolean, number][], start = 100_000): boolean[] {
  return answers.map(([paused, position], i) => {
    const token = watch.begin(start + i * 500)!;
    watch.answer(token, paused, position);
    return watch.playing;
  });
}

describe('whether the widget really plays', () => {
  it.each<{ name: string; answers: [boolean, number][]; playing: boolean[] }>([
    {
      name: 'two progressing steps',
      answers: [
        [false, 0],
        [false, 500],
        [false, 1_000],
      ],
      playing: [false, false, true],
    },
    {
      name: 'a claimed play that stands still',
      answers: [
        [false, 0],
        [false, 0],
        [false, 0],
      ],
      playing: [false, false, false],
    },
    {
      name: 'a jump is no progress',
      answers: [
        [false, 0],
        [false, 5_000],
        [false, 5_500],
      ],
      playing: [false, false, false],
    },
    {
      name: 'two still checks end it',
      answers: [
        [false, 0],
        [false, 500],
        [false, 1_000],
        [false, 1_000],
        [false, 1_000],
      ],
      playing: [false, false, true, true, false],
    },
    {
      name: 'a paused answer ends it at once',
      answers: [
        [false, 0],
        [false, 500],
        [false, 1_000],
        [true, 1_500],
      ],
      playing: [false, false, true, false],
    },
  ])('$name', ({ answers, playing }) => {
    expect(run(new ProgressWatch(limits), answers)).toEqual(playing);
  });

  it('tells only the answer that makes it play', () => {
    const watch = new ProgressWatch(limits);
    expect(
      [0, 500, 1_000, 1_500].map((position, i) => watch.answer(watch.begin(i * 500 + 1)!, false, position)),
    ).toEqual(['counted', 'counted', 'started', 'counted']);
  });

  it('skips ticks while a check is unanswered, and gives it up after the limit', () => {
    const watch = new ProgressWatch(limits);
    run(watch, [
      [false, 0],
      [false, 500],
      [false, 1_000],
    ]);
    const lost = watch.begin(200_000)!;
    expect([watch.begin(200_500), watch.begin(201_999)]).toEqual([null, null]);
    expect(watch.playing).toBe(true);
    const next = watch.begin(202_000);
    expect(next).toBe(202_000);
    expect(watch.playing).toBe(false);
    expect(watch.answer(lost, false, 1_500)).toBe('stale');
    // The counts started again: one step is not yet play.
    watch.answer(next!, false, 2_000);
    watch.answer(watch.begin(202_500)!, false, 2_500);
    expect(watch.playing).toBe(false);
  });

  it('restarts the counts on a new track', () => {
    const watch = new ProgressWatch(limits);
    run(watch, [
      [false, 0],
      [false, 500],
      [false, 1_000],
    ]);
    watch.newTrack();
    expect(watch.playing).toBe(false);
    expect(
      run(
        watch,
        [
          [false, 1_500],
          [false, 2_000],
        ],
        300_000,
      ),
    ).toEqual([false, false]);
  });
});
