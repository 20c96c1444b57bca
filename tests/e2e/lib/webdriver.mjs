// A small W3C WebDriver client (plain HTTP + JSON) for WebKitWebDriver. The connection factory
// reaches the driver inside the test's namespace.
import http from 'node:http';

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.error = value?.error;
  }
}

export class WebDriver {
  constructor(connect) {
    this.connect = connect;
    this.sessionId = null;
  }

  request(method, path, body, timeoutMs = 30_000) {
    const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    return new Promise((resolve, reject) => {
      const req = http.request({
        method,
        path,
        host: '127.0.0.1',
        headers: {
          'Content-Type': 'application/json; charset=utf-8',
          ...(payload ? { 'Content-Length': payload.length } : {}),
        },
        createConnection: () => this.connect(),
        timeout: timeoutMs,
      }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let json;
          try {
            json = JSON.parse(text);
          } catch {
            return reject(new Error(`WebDriver answered ${res.statusCode} with non-JSON: ${text.slice(0, 300)}`));
          }
          if (res.statusCode >= 400) return reject(new WebDriverError(res.statusCode, json.value));
          resolve(json.value);
        });
      });
      req.on('timeout', () => req.destroy(new Error(`WebDriver ${method} ${path} timed out after ${timeoutMs} ms`)));
      req.on('error', reject);
      req.end(payload);
    });
  }

  #session(method, suffix, body, timeoutMs) {
    if (!this.sessionId) throw new Error('no WebDriver session');
    return this.request(method, `/session/${this.sessionId}${suffix}`, body, timeoutMs);
  }

  status() {
    return this.request('GET', '/status');
  }

  async newSession(capabilities, timeoutMs = 30_000) {
    const value = await this.request('POST', '/session', capabilities, timeoutMs);
    this.sessionId = value.sessionId;
    this.capabilities = value.capabilities;
    return value;
  }

  async deleteSession() {
    if (!this.sessionId) return;
    const id = this.sessionId;
    this.sessionId = null;
    await this.request('DELETE', `/session/${id}`, undefined, 5_000);
  }

  url() {
    return this.#session('GET', '/url');
  }

  navigate(url) {
    return this.#session('POST', '/url', { url });
  }

  title() {
    return this.#session('GET', '/title');
  }

  windowHandle() {
    return this.#session('GET', '/window');
  }

  windowHandles() {
    return this.#session('GET', '/window/handles');
  }

  switchToWindow(handle) {
    return this.#session('POST', '/window', { handle });
  }

  windowRect() {
    return this.#session('GET', '/window/rect');
  }

  /** Runs a function body in the page; `arguments` holds args. */
  execute(script, args = []) {
    return this.#session('POST', '/execute/sync', { script, args });
  }

  /** Runs an asynchronous function body; the last element of `arguments` is the callback. */
  executeAsync(script, args = [], timeoutMs = 30_000) {
    return this.#session('POST', '/execute/async', { script, args }, timeoutMs);
  }

  setTimeouts(timeouts) {
    return this.#session('POST', '/timeouts', timeouts);
  }

  /** The current page as PNG bytes. */
  async screenshot() {
    return Buffer.from(await this.#session('GET', '/screenshot'), 'base64');
  }
}
