import * as v from 'valibot';
import {
  readLocal,
  readLocalJson,
  readSessionJson,
  removeLocal,
  removeSession,
  writeLocal,
  writeSession,
} from './guarded';
import { generationSessionKey, LOCAL_KEYS } from './keys';

export interface DesktopUi {
  sidebarOpen: boolean;
  inspectorOpen: boolean;
}

export function readDesktopUi(): DesktopUi {
  const value = readLocalJson(LOCAL_KEYS.desktopUi) as Partial<DesktopUi> | undefined;
  if (typeof value !== 'object' || value === null) return { sidebarOpen: true, inspectorOpen: true };
  return {
    sidebarOpen: typeof value.sidebarOpen === 'boolean' ? value.sidebarOpen : true,
    inspectorOpen: typeof value.inspectorOpen === 'boolean' ? value.inspectorOpen : true,
  };
}

export function writeDesktopUi(ui: DesktopUi): void {
  writeLocal(LOCAL_KEYS.desktopUi, JSON.stringify({ sidebarOpen: ui.sidebarOpen, inspectorOpen: ui.inspectorOpen }));
}

/** Older builds stored the tint's colour scheme; any of those means "on". */
export function readArtworkTint(): boolean {
  const value = readLocal(LOCAL_KEYS.desktopArtworkMode);
  return value === 'matching' || value === 'analogous' || value === 'complementary';
}

export function writeArtworkTint(on: boolean): void {
  writeLocal(LOCAL_KEYS.desktopArtworkMode, on ? 'matching' : 'off');
}

const clampVolume = (volume: number) => Math.min(100, Math.max(0, Math.round(volume)));

function parseVolume(text: string | null): number | null {
  if (text === null || text.trim() === '') return null;
  const volume = Number(text);
  return Number.isFinite(volume) ? clampVolume(volume) : null;
}

export const readVolume = () => parseVolume(readLocal(LOCAL_KEYS.playerVolume)) ?? 100;

export function writeVolume(volume: number): void {
  if (!Number.isFinite(volume)) return;
  const level = clampVolume(volume);
  writeLocal(LOCAL_KEYS.playerVolume, String(level));
  if (level > 0) writeLocal(LOCAL_KEYS.playerAudibleVolume, String(level));
}

/** The level that unmuting restores. */
export function readAudibleVolume(): number {
  const level = parseVolume(readLocal(LOCAL_KEYS.playerAudibleVolume));
  return level === null || level === 0 ? 100 : level;
}

export const readAiDiscovered = () => readLocal(LOCAL_KEYS.aiDiscovered) === '1';
export const writeAiDiscovered = () => void writeLocal(LOCAL_KEYS.aiDiscovered, '1');

/** The floating player starts off on the desktop: true the one time the preference is to be switched off. */
export function takeFloatingPlayerFirstRun(): boolean {
  if (readLocal(LOCAL_KEYS.desktopFloatingPlayer) !== null) return false;
  writeLocal(LOCAL_KEYS.desktopFloatingPlayer, '1');
  return true;
}

export const DESKTOP_STARTING_MS = 5_000;

/**
 * Marks a desktop start; gives whether the previous one was still marked, that is, did not live for
 * five seconds.
 */
export function markDesktopStarting(): boolean {
  const previous = readLocal(LOCAL_KEYS.desktopStarting) === '1';
  writeLocal(LOCAL_KEYS.desktopStarting, '1');
  setTimeout(() => removeLocal(LOCAL_KEYS.desktopStarting), DESKTOP_STARTING_MS);
  return previous;
}

export type GenerationRoomType = 'MUSIC' | 'WATCH';

export const GenerationEntry = v.object({
  id: v.pipe(v.string(), v.regex(/^[1-9][0-9]*$/)),
  prompt: v.string(),
  createdAt: v.pipe(v.number(), v.finite()),
  roomType: v.picklist(['MUSIC', 'WATCH']),
});
export type GenerationEntry = v.InferOutput<typeof GenerationEntry>;

export const GENERATION_MAX_AGE_MS = 86_400_000;

export function writeGeneration(entry: GenerationEntry): void {
  writeSession(generationSessionKey(entry.roomType), JSON.stringify(entry));
}

export function readGeneration(roomType: GenerationRoomType, now = Date.now()): GenerationEntry | null {
  const parsed = v.safeParse(GenerationEntry, readSessionJson(generationSessionKey(roomType)));
  if (!parsed.success || parsed.output.roomType !== roomType) return null;
  if (now - parsed.output.createdAt > GENERATION_MAX_AGE_MS) return null;
  return parsed.output;
}

/** Removes the entry only while it still holds that generation. */
export function clearGeneration(roomType: GenerationRoomType, id: string): void {
  const parsed = v.safeParse(GenerationEntry, readSessionJson(generationSessionKey(roomType)));
  if (parsed.success && parsed.output.id === id) removeSession(generationSessionKey(roomType));
}
