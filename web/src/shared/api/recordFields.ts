import * as v from 'valibot';

// The field kinds and the words every record file shares.

export const text = () => v.string();
export const number = () => v.pipe(v.number(), v.finite());
export const whole = () => v.pipe(v.number(), v.safeInteger());
export const wholeAtLeast = (min: number) => v.pipe(v.number(), v.safeInteger(), v.minValue(min));
export const rounded = () => v.pipe(v.number(), v.finite(), v.transform(Math.round));
export const OBJECT = 'Expected an object.';

export const isRecord = (input: unknown): input is Record<string, unknown> =>
  typeof input === 'object' && input !== null && !Array.isArray(input);

/**
 * An object schema that also refuses lists (valibot's own takes any non-null object). It keeps only
 * the declared fields.
 */
export function obj<const E extends v.ObjectEntries>(entries: E) {
  return v.pipe(v.custom<Record<string, unknown>>(isRecord, OBJECT), v.object(entries, OBJECT));
}

export const Source = v.picklist(['youtube', 'soundcloud']);
export type Source = v.InferOutput<typeof Source>;
export const RoomType = v.picklist(['MUSIC', 'WATCH']);
export type RoomType = v.InferOutput<typeof RoomType>;
export const RoomMode = v.picklist(['server', 'host']);
export type RoomMode = v.InferOutput<typeof RoomMode>;
