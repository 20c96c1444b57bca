import type { Room, Source } from '../../shared/api/records';

/** What the preferences route's loader gives: the tab asked for and, for the room tab, its room. */
export interface PreferencesData {
  tab: string;
  room: Room | null;
  providers: Source[];
}
