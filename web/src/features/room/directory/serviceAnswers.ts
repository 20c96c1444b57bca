import { findHTTPError } from '../../../shared/api/errors';
import { userMessage } from '../../../shared/api/messages';

export interface MappedError {
  error: string;
  rateLimitMessage?: string;
}

/** A failed call as the pages show it: the rate-limit text, the service's message, or the fallback. */
export function mappedError(error: unknown, fallback: string): MappedError {
  const text = userMessage(error, fallback);
  return findHTTPError(error, 429) ? { error: text, rateLimitMessage: text } : { error: text };
}

export async function formOf(request: Request): Promise<FormData> {
  try {
    return await request.formData();
  } catch {
    return new FormData();
  }
}

export const formText = (form: FormData, name: string) => {
  const value = form.get(name);
  return typeof value === 'string' ? value : '';
};
