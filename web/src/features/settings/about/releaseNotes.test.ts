import { describe, expect, it } from 'vitest';
import { parseReleaseNotes, type ParsedNotes } from './releaseNotes';

describe('release notes', () => {
  it.each<[string, string, ParsedNotes]>([
    [
      'both sections',
      '### Features\n- Rooms open faster\n- A new tray\n\n### Fixes\n- Volume keeps its level',
      {
        kind: 'sections',
        sections: [
          { title: 'New', items: ['Rooms open faster', 'A new tray'] },
          { title: 'Fixes', items: ['Volume keeps its level'] },
        ],
      },
    ],
    [
      'headings in any case',
      '### FEATURES\n- One\n### fixes\n- Two',
      {
        kind: 'sections',
        sections: [
          { title: 'New', items: ['One'] },
          { title: 'Fixes', items: ['Two'] },
        ],
      },
    ],
    [
      'an indented line continues the item above, blank lines between or not',
      '### Fixes\n- The queue keeps\n  its order\n\n\tafter a reload\n- Next',
      { kind: 'sections', sections: [{ title: 'Fixes', items: ['The queue keeps its order after a reload', 'Next'] }] },
    ],
    [
      'items under other headings, before any heading and other lines are left out',
      '- Orphan\nIntro text\n### Features\n- Kept\n### Thanks\n- Everyone\n  and more\n## Features\n- Not a section heading',
      { kind: 'sections', sections: [{ title: 'New', items: ['Kept'] }] },
    ],
    [
      'a section named twice is one section',
      '### Fixes\n- A\n### Features\n- B\n### Fixes\n- C',
      {
        kind: 'sections',
        sections: [
          { title: 'Fixes', items: ['A', 'C'] },
          { title: 'New', items: ['B'] },
        ],
      },
    ],
    [
      'Windows line ends',
      '### Features\r\n- One\r\n  more\r\n',
      { kind: 'sections', sections: [{ title: 'New', items: ['One more'] }] },
    ],
    [
      'no item at all: the text as it stands',
      '  Faster start.\nSmaller download.  ',
      { kind: 'text', text: 'Faster start.\nSmaller download.' },
    ],
    [
      'headings without items are plain text too',
      '### Features\n### Fixes\nNothing yet',
      { kind: 'text', text: '### Features\n### Fixes\nNothing yet' },
    ],
    [
      'markup stays text',
      '### Features\n- <img src=x onerror=alert(1)> **bold**',
      { kind: 'sections', sections: [{ title: 'New', items: ['<img src=x onerror=alert(1)> **bold**'] }] },
    ],
    ['empty notes', '', { kind: 'text', text: '' }],
  ])('%s', (_, notes, expected) => {
    expect(parseReleaseNotes(notes)).toEqual(expected);
  });
});
