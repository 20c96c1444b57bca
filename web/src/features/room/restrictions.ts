import type { RestrictionEntry, RoomMembers } from '../../shared/api/records';

export const RESTRICTION_REFRESH_MS = 500;

export function ownRestriction(members: RoomMembers | null, userId: string | null): RestrictionEntry | null {
  if (!members?.restrictions || !userId) return null;
  return members.restrictions.find((entry) => entry.userId === userId) ?? null;
}

/** "Banned", "Timed out · m:ss" until the timeout ends on the service clock, or null. */
export function restrictionLabel(entry: RestrictionEntry | null, serviceNow: number): string | null {
  if (!entry || entry.action === 'unban') return null;
  if (entry.action === 'ban') return 'Banned';
  const left = Math.ceil((entry.expiresAt - serviceNow) / 1_000);
  if (!(left > 0)) return null;
  const minutes = Math.floor(left / 60);
  const seconds = left % 60;
  return `Timed out · ${minutes}:${String(seconds).padStart(2, '0')}`;
}
