import type * as v from 'valibot';
import { ClientError, HTTPError, type Result } from './errors';
import { BlockSplitter, parseBlock } from './sse';
import { joinSignals, mergeHeaders, pause, type HeaderValues } from './transport';
import { check } from './validate';

export interface SseSchemas {
  $search?: v.GenericSchema;
  events: Record<string, v.GenericSchema>;
}

export interface SseOptions {
  validate?: boolean;
  timeout?: number | false;
  signal?: AbortSignal;
  headers?: HeaderValues;
  credentials?: RequestCredentials;
  errorConnect?: boolean;
  errorUnknownType?: boolean;
}

/** What a stream takes from its client. */
export interface StreamDefaults {
  headers: Record<string, string>;
  credentials?: RequestCredentials;
  reconnectPause: number;
}

export type StreamListener = (event: Result<{ type: string; data: unknown }>) => void | Promise<void>;

/**
 * Reads the event stream at `url` until it is closed, connecting again after each end or failure
 * (the service's `retry:` sets the pause, `Last-Event-ID` picks up where it stopped). Answers the
 * function that closes it.
 */
export function openEventStream(
  url: string,
  events: Record<string, v.GenericSchema>,
  validate: boolean,
  onEvent: StreamListener,
  options: SseOptions,
  defaults: StreamDefaults,
): () => void {
  const closer = new AbortController();
  // Lives as long as the stream; each connection's own join is released when the connection ends.
  const stopped = joinSignals([closer.signal, options.signal]).signal;
  let lastEventId = '';
  let reconnectPause = defaults.reconnectPause;

  const deliver = async (event: Result<{ type: string; data: unknown }>) => {
    try {
      await onEvent(event);
    } catch {
      // A failing listener must not end the stream for the others that follow.
    }
  };

  const handle = async (text: string) => {
    const block = parseBlock(text);
    if (block.id !== undefined) lastEventId = block.id;
    if (block.retry !== undefined) reconnectPause = block.retry;
    if (block.data === undefined) return;
    const schema = events[block.type];
    if (!schema) {
      if (options.errorUnknownType) {
        await deliver([new ClientError(`error unknown event-type ${block.type} in sse stream`), null]);
      }
      return;
    }
    let data: unknown = block.data;
    try {
      data = JSON.parse(block.data);
    } catch {
      // Not JSON: the text itself is the data.
    }
    if (validate) {
      const [error, value] = check(schema, data, `error validating ${block.type} event`);
      if (error) {
        await deliver([new ClientError('error validating response in sse stream', { cause: error }), null]);
        return;
      }
      data = value;
    }
    await deliver([null, { type: block.type, data }]);
  };

  /** One connection: reads its blocks until the body ends or fails. */
  const readConnection = async (headers: Record<string, string>, signal: AbortSignal) => {
    // Never stored: the HTTP cache would hold every byte of a stream that lasts the whole session.
    const init: RequestInit & { priority?: string } = {
      method: 'GET',
      headers,
      signal,
      priority: 'low',
      cache: 'no-store',
    };
    const credentials = options.credentials ?? defaults.credentials;
    if (credentials) init.credentials = credentials;

    let reader: ReadableStreamDefaultReader<Uint8Array>;
    try {
      const response = await fetch(url, init);
      if (response.status < 200 || response.status > 299) {
        throw new HTTPError('get', response, null);
      }
      if (!response.body) throw new ClientError('error stream has no readable body');
      reader = response.body.getReader();
    } catch (error) {
      if (!stopped.aborted && options.errorConnect) {
        await deliver([new ClientError('error on open connection', { cause: error }), null]);
      }
      return;
    }

    const decoder = new TextDecoder();
    const splitter = new BlockSplitter();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        for (const block of splitter.push(decoder.decode(value, { stream: true }))) {
          if (stopped.aborted) return;
          await handle(block);
        }
      }
      for (const block of splitter.push(decoder.decode())) await handle(block);
      for (const block of splitter.flush()) await handle(block);
    } catch {
      // The body failed mid-way: reconnect below, like at its end.
    } finally {
      reader.releaseLock?.();
    }
  };

  const connectOnce = async () => {
    const headers = mergeHeaders(defaults.headers, options.headers, {
      'Last-Event-ID': lastEventId || undefined,
      Accept: 'text/event-stream',
      Connection: 'keep-alive',
    });
    const timeout = options.timeout;
    const timeoutSignal = timeout === undefined || timeout === false ? undefined : AbortSignal.timeout(timeout);
    const connection = joinSignals([stopped, timeoutSignal]);
    try {
      await readConnection(headers, connection.signal);
    } finally {
      connection.release();
    }
  };

  void (async () => {
    while (!stopped.aborted) {
      await connectOnce();
      if (stopped.aborted) break;
      try {
        await pause(reconnectPause, stopped);
      } catch {
        break;
      }
    }
  })();

  return () => closer.abort('closed by user request');
}
