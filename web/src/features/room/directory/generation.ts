import { callOptions } from '../../../shared/api/endpoints';
import type { RoomType } from '../../../shared/api/records';
import { api } from '../../../shared/api/service';
import { writeGeneration, type GenerationEntry } from '../../../shared/storage/local';
import { formText, mappedError, type MappedError } from './serviceAnswers';
import { isWatchRoom } from '../roomWords';

export const GENERATION_ERROR = 'Could not generate your room. Please try again.';
export const PROMPT_MISSING = 'Describe the playlist you want.';
export const PROMPT_MAX = 300;

export type GenerationAnswer =
  { generation: GenerationEntry; generationRoomType: RoomType } | (MappedError & { generationRoomType: RoomType });

/** Starts a room generation from a posted prompt and keeps its record for the progress page. */
export async function generateRoom(form: FormData, now = Date.now()): Promise<GenerationAnswer> {
  const roomType: RoomType = isWatchRoom(formText(form, 'roomType')) ? 'WATCH' : 'MUSIC';
  const prompt = formText(form, 'prompt').trim();
  if (!prompt) return { error: PROMPT_MISSING, generationRoomType: roomType };
  const [error, generation] = await api.post('/generations', {}, { prompt, roomType }, callOptions.generation);
  if (error) return { ...mappedError(error, GENERATION_ERROR), generationRoomType: roomType };
  const entry: GenerationEntry = { id: generation.id, prompt, roomType, createdAt: now };
  writeGeneration(entry);
  return { generation: entry, generationRoomType: roomType };
}

export const generationAddress = (entry: Pick<GenerationEntry, 'id' | 'roomType'>) =>
  `/rooms/generations?id=${encodeURIComponent(entry.id)}&type=${entry.roomType.toLowerCase()}`;
