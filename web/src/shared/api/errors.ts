import type { BaseIssue } from 'valibot';

/** The error half of every client call; `cause` holds the lower failure. */
export class ClientError extends Error {
  override name = 'ClientError';
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
  }
}

/** Every call gives a pair: the error, or the value. */
export type Result<T> = readonly [ClientError, null] | readonly [null, T];

export class ConstructURLError extends ClientError {
  override name = 'ConstructURLError';
}

/** A non-2xx answer. The body is read once, when the answer arrives, so messages can be made later. */
export class HTTPError extends ClientError {
  override name = 'HTTPError';
  readonly status: number;
  readonly response: Response;
  readonly bodyText: string | null;
  constructor(method: string, response: Response, bodyText: string | null) {
    super(`error in ${method.toUpperCase()} request`);
    this.status = response.status;
    this.response = response;
    this.bodyText = bodyText;
  }
}

export class TimeoutError extends ClientError {
  override name = 'TimeoutError';
  constructor(ms: number) {
    super(`error request timed out after ${ms}ms`);
  }
}

export class RetrySuppressedError extends ClientError {
  override name = 'RetrySuppressedError';
  constructor(cause: unknown) {
    super('error further retries suppressed', { cause });
  }
}

export class RetryExhaustedError extends ClientError {
  override name = 'RetryExhaustedError';
  readonly attempts: number;
  constructor(attempts: number, cause: unknown) {
    super('error retries exhausted', { cause });
    this.attempts = attempts;
  }
}

/**
 * A validation issue without the value that failed. Answers carry access tokens, agent keys and pairing
 * tokens; valibot keeps the input (and prints string inputs into `received`), and these issues end up
 * in error texts and toasts, so only the shape of the failure is kept.
 */
export interface SafeIssue {
  kind: string;
  type: string;
  expected: string | null;
  received: string;
  message: string;
  path?: (string | number | symbol | null)[];
  issues?: SafeIssue[];
}

export function describeType(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'Array';
  if (typeof value === 'object') return 'Object';
  return typeof value;
}

export function safeIssues(issues: readonly BaseIssue<unknown>[]): SafeIssue[] {
  return issues.map((issue) => {
    const safe: SafeIssue = {
      kind: issue.kind,
      type: issue.type,
      expected: issue.expected,
      received: describeType(issue.input),
      message: issue.message,
    };
    if (issue.path) {
      safe.path = issue.path.map((item) => {
        const key = (item as { key?: unknown }).key;
        return typeof key === 'string' || typeof key === 'number' ? key : null;
      });
    }
    if (issue.issues) safe.issues = safeIssues(issue.issues);
    return safe;
  });
}

export class ValidationError extends ClientError {
  override name = 'ValidationError';
  readonly issues: SafeIssue[];
  constructor(reason: string, issues: readonly BaseIssue<unknown>[]) {
    const safe = safeIssues(issues);
    super(
      `${reason}; issues: ${JSON.stringify(safe, (_key, value) => (typeof value === 'symbol' ? String(value) : value))}`,
    );
    this.issues = safe;
  }
}

/** Errors from the cause chain, outermost first; stops on cycles. */
export function causeChain(error: unknown): unknown[] {
  const chain: unknown[] = [];
  let current: unknown = error;
  while (current !== undefined && current !== null && !chain.includes(current)) {
    chain.push(current);
    current = current instanceof Error ? current.cause : undefined;
  }
  return chain;
}

export function findHTTPError(error: unknown, status?: number): HTTPError | undefined {
  for (const item of causeChain(error)) {
    if (item instanceof HTTPError && (status === undefined || item.status === status)) return item;
  }
  return undefined;
}

/** The caller's signal ended the call; `cause` is the signal's reason. */
export class AbortError extends ClientError {
  override name = 'AbortError';
  constructor(reason: unknown) {
    super('AbortError: the operation was aborted', { cause: reason });
  }
}
