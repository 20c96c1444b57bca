/** One event-stream block, as the reader found it. */
export interface StreamBlock {
  type: string;
  id?: string;
  retry?: number;
  /** Absent when the block had no data line: such a block delivers nothing. */
  data?: string;
}

const BLANK_LINE = /\r?\n\r?\n/;

/**
 * Splits decoded text into complete blocks. The tail after the last blank line is kept until more
 * text arrives, since a block may be cut anywhere by the network.
 */
export class BlockSplitter {
  private buffer = '';

  push(text: string): string[] {
    this.buffer += text;
    const pieces = this.buffer.split(BLANK_LINE);
    this.buffer = pieces.pop() ?? '';
    return pieces.map((piece) => piece.trim()).filter((piece) => piece !== '');
  }

  /** What is left at the end of the body. */
  flush(): string[] {
    const rest = this.buffer.trim();
    this.buffer = '';
    return rest ? [rest] : [];
  }
}

function fieldValue(line: string, field: string): string | undefined {
  return line.startsWith(`${field}:`) ? line.slice(field.length + 1) : undefined;
}

export function parseBlock(block: string): StreamBlock {
  const parsed: StreamBlock = { type: 'message' };
  const data: string[] = [];
  for (const line of block.split(/\r?\n/)) {
    let value: string | undefined;
    if ((value = fieldValue(line, 'event')) !== undefined) {
      parsed.type = value.trim() || 'message';
    } else if ((value = fieldValue(line, 'id')) !== undefined) {
      const id = value.trim();
      if (id) parsed.id = id;
    } else if ((value = fieldValue(line, 'retry')) !== undefined) {
      const pause = Number(value.trim());
      if (value.trim() !== '' && Number.isFinite(pause) && pause > 0) parsed.retry = pause;
    } else if ((value = fieldValue(line, 'data')) !== undefined) {
      data.push(value.trim());
    }
  }
  if (data.length > 0) parsed.data = data.join('\n');
  return parsed;
}
