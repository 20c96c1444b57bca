// What a user sees of the program's windows, read from the X server with xdotool, xprop and
// xwininfo, and the window manager requests a user makes (close, maximise, move).
import { waitFor } from './wait.mjs';
import { compileTool } from './tools.mjs';

let xmsgPath;

export class X11 {
  constructor(sandbox) {
    this.sb = sandbox;
  }

  async #run(command, args, { allowFail = false } = {}) {
    const r = await this.sb.run(command, args);
    if (r.code !== 0 && !allowFail) throw new Error(`${command} ${args.join(' ')} failed (${r.code}): ${r.stderr.trim()}`);
    return r;
  }

  /** Ids of the windows whose name matches the regular expression (xdotool's syntax). */
  async search(namePattern, { onlyVisible = false } = {}) {
    const args = ['search'];
    if (onlyVisible) args.push('--onlyvisible');
    args.push('--name', namePattern);
    const r = await this.#run('xdotool', args, { allowFail: true });
    // xdotool exits 1 when nothing matches
    return r.stdout.split('\n').filter(Boolean).map(Number);
  }

  /** Ids of the windows whose title is exactly `title`, checked against WM_NAME/_NET_WM_NAME. */
  async windowsTitled(title, options) {
    const ids = await this.search(`^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, options);
    const exact = [];
    for (const id of ids) if ((await this.name(id)) === title) exact.push(id);
    return exact;
  }

  /** Waits for exactly one window titled `title` and returns its id. */
  async waitForWindow(title, { timeoutMs = 15_000, onlyVisible = false } = {}) {
    return waitFor(async () => {
      const ids = await this.windowsTitled(title, { onlyVisible });
      if (ids.length > 1) throw new Error(`${ids.length} windows titled ${JSON.stringify(title)}`);
      return ids[0];
    }, { timeoutMs, what: `a window titled ${JSON.stringify(title)}` });
  }

  async prop(id, name) {
    const r = await this.#run('xprop', ['-id', String(id), name], { allowFail: true });
    if (r.code !== 0) throw new Error(`xprop -id ${id} failed: ${r.stderr.trim()}`);
    const line = r.stdout.trim();
    if (/not found|no such atom/.test(line)) return null;
    return line.slice(line.indexOf('=') + 1).trim();
  }

  /** The window's title (_NET_WM_NAME, else WM_NAME), or null. */
  async name(id) {
    for (const prop of ['_NET_WM_NAME', 'WM_NAME']) {
      const v = await this.prop(id, prop);
      if (v !== null) return JSON.parse(v);
    }
    return null;
  }

  /** The _NET_WM_STATE atoms, e.g. ['_NET_WM_STATE_MAXIMIZED_VERT', ...]. */
  async state(id) {
    const v = await this.prop(id, '_NET_WM_STATE');
    return v ? v.split(',').map((s) => s.trim()).filter(Boolean) : [];
  }

  /** _MOTIF_WM_HINTS as numbers [flags, functions, decorations, input_mode, status], or null. */
  async motifHints(id) {
    const v = await this.prop(id, '_MOTIF_WM_HINTS');
    return v ? v.split(',').map((s) => Number(s.trim())) : null;
  }

  /** False when the client asked for no decorations (motif hints with the decorations flag and 0). */
  async isDecorated(id) {
    const hints = await this.motifHints(id);
    if (!hints) return true;
    const [flags, , decorations] = hints;
    return !((flags & 0x2) && decorations === 0);
  }

  /** _NET_FRAME_EXTENTS as { left, right, top, bottom }, or zeros. */
  async frameExtents(id) {
    const v = await this.prop(id, '_NET_FRAME_EXTENTS');
    const [left, right, top, bottom] = v ? v.split(',').map((s) => Number(s.trim())) : [0, 0, 0, 0];
    return { left, right, top, bottom };
  }

  /** Position of the client area on the screen, its size and map state (xwininfo). */
  async geometry(id) {
    const r = await this.#run('xwininfo', ['-id', String(id)]);
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(r.stdout)?.[1]);
    return {
      x: num('Absolute upper-left X'),
      y: num('Absolute upper-left Y'),
      width: num('Width'),
      height: num('Height'),
      mapState: /Map State:\s+(\w+)/.exec(r.stdout)?.[1],
    };
  }

  async isViewable(id) {
    return (await this.geometry(id)).mapState === 'IsViewable';
  }

  async activeWindow() {
    const r = await this.#run('xprop', ['-root', '_NET_ACTIVE_WINDOW']);
    const m = /window id # (0x[0-9a-f]+)/i.exec(r.stdout);
    return m ? Number(m[1]) : null;
  }

  async #xmsg(args) {
    xmsgPath ??= await compileTool('xmsg');
    await this.#run(xmsgPath, args);
  }

  /** The close request a user makes with the title bar's close button (through the WM). */
  close(id) {
    return this.#xmsg(['close', String(id)]);
  }

  /** _NET_WM_STATE request: action 'add' | 'remove' | 'toggle', one or two state atoms. */
  setState(id, action, ...atoms) {
    return this.#xmsg(['state', String(id), action, ...atoms]);
  }

  move(id, x, y) {
    return this.#run('xdotool', ['windowmove', '--sync', String(id), String(x), String(y)]);
  }

  resize(id, width, height) {
    return this.#run('xdotool', ['windowsize', '--sync', String(id), String(width), String(height)]);
  }

  activate(id) {
    return this.#run('xdotool', ['windowactivate', '--sync', String(id)]);
  }
}
