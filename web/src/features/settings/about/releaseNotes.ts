export type NotesSectionTitle = 'New' | 'Fixes';

export interface NotesSection {
  title: NotesSectionTitle;
  items: string[];
}

/** Release notes as shown: sections of items, or the text as it stands when it has no item. */
export type ParsedNotes = { kind: 'sections'; sections: NotesSection[] } | { kind: 'text'; text: string };

const HEADINGS: Record<string, NotesSectionTitle> = { features: 'New', fixes: 'Fixes' };

/**
 * Reads the Markdown subset that releases are written in: "### Features" and "### Fixes" headings
 * (any case), "- " items under them, and indented lines that continue the item above. Everything
 * else, other headings' items included, is left out; the result is text for text nodes, never markup.
 */
export function parseReleaseNotes(notes: string): ParsedNotes {
  const sections: NotesSection[] = [];
  let current: NotesSection | null = null;
  let items = 0;
  for (const line of notes.split(/\r?\n/)) {
    if (line.startsWith('### ')) {
      const title = HEADINGS[line.slice(4).trim().toLowerCase()];
      current = title ? (sections.find((section) => section.title === title) ?? null) : null;
      if (title && !current) {
        current = { title, items: [] };
        sections.push(current);
      }
    } else if (line.startsWith('- ')) {
      const item = line.slice(2).trim();
      if (current && item) {
        current.items.push(item);
        items++;
      }
    } else if (/^\s+\S/.test(line) && current && current.items.length > 0) {
      const last = current.items.length - 1;
      current.items[last] = `${current.items[last]} ${line.trim()}`;
    }
  }
  if (items === 0) return { kind: 'text', text: notes.trim() };
  return { kind: 'sections', sections: sections.filter((section) => section.items.length > 0) };
}
