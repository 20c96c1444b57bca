import * as v from 'valibot';
import { ValidationError } from './errors';

// valibot's own default texts quote the received value; ours name only what was expected, so a
// failure never repeats a secret. Messages that a schema sets itself ("Enter a room name.") win.
const config: v.Config<v.BaseIssue<unknown>> = {
  message: (issue) =>
    issue.kind === 'schema'
      ? `Invalid type: Expected ${issue.expected ?? 'a valid value'}`
      : `Invalid ${issue.type}: Expected ${issue.expected ?? 'a valid value'}`,
};

export type Checked<T> = readonly [ValidationError, null] | readonly [null, T];

export function check<S extends v.GenericSchema>(schema: S, input: unknown, reason: string): Checked<v.InferOutput<S>> {
  const result = v.safeParse(schema, input, config);
  if (result.success) return [null, result.output];
  return [new ValidationError(reason, result.issues), null];
}
