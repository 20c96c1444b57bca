import * as v from 'valibot';
import { RoomName } from '../../../shared/api/records';

/**
 * The form of a room name the service compares names by: a name with any character outside ASCII
 * becomes its code points ("Café" is "u43-u61-u66-ue9"), so two such names never fold together.
 */
export function roomNameSlug(name: string): string {
  const trimmed = name.trim();
  const chars = [...trimmed];
  if (chars.some((char) => char.codePointAt(0)! > 127)) {
    return chars.map((char) => `u${char.codePointAt(0)!.toString(16)}`).join('-');
  }
  return trimmed
    .toLowerCase()
    .replace(/[^a-z0-9 -]/g, '')
    .replace(/[ -]+/g, '-')
    .replace(/^-|-$/g, '');
}

/** The trimmed name, or the first complaint about it. */
export function checkRoomName(name: string): { name: string } | { error: string } {
  const parsed = v.safeParse(RoomName, name);
  if (parsed.success) return { name: parsed.output };
  return { error: parsed.issues[0]?.message || 'Enter a valid room name.' };
}
