// The tray panel's script in its page (web/tray.html) on a DOM of its own (happy-dom), with a
// stand-in for the framework's page-side invoke interface.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const { Window } = await import(path.join(root, "web/node_modules/happy-dom/lib/index.js"));
const script = fs
  .readFileSync(path.join(root, "dist/injected/tray_panel.js"), "utf8")
  .replace("@QUIB_LOCAL_ORIGIN@", "http://localhost:3018");
const page = fs.readFileSync(path.join(root, "web/tray.html"), "utf8");
const body = page.slice(page.indexOf("<body>") + 6, page.indexOf("</body>"));

function panel({ url = "http://localhost:3018/tray.html", top = true, markup = body } = {}) {
  const window = new Window({ url });
  window.document.body.innerHTML = markup;
  const calls = [];
  const callbacks = new Map();
  let next = 1;
  const serialize = Symbol("serialize");
  window.__quibFramework = {
    serialize,
    invoke(command, args) {
      const plain = {};
      for (const [k, v] of Object.entries(args)) plain[k] = v && typeof v[serialize] === "function" ? v[serialize]() : v;
      calls.push({ command, args: plain });
      return Promise.resolve(null);
    },
    registerCallback(fn) {
      callbacks.set(next, fn);
      return next++;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  let observed = null;
  window.ResizeObserver = class {
    constructor(fn) {
      observed = fn;
    }
    observe() {}
  };
  if (!top) Object.defineProperty(window, "top", { value: {} });
  let error = null;
  try {
    window.eval(script);
  } catch (e) {
    error = e;
  }
  const $ = (id) => window.document.getElementById(id);
  let index = 0;
  return {
    window, calls, $, error,
    commands: (name) => calls.filter((c) => c.command === name).map((c) => c.args),
    send(message) {
      const [id] = callbacks.keys();
      callbacks.get(id)({ index: index++, message });
    },
    deliver(at, message) {
      const [id] = callbacks.keys();
      callbacks.get(id)({ index: at, message });
    },
    resize(height) {
      window.document.querySelector("main").getBoundingClientRect = () => ({ height });
      observed([]);
    },
    click(element) {
      element.dispatchEvent(new window.MouseEvent("click", { bubbles: true }));
    },
  };
}

const track = (overrides = {}) => ({
  roomId: "r", roomName: "Lounge", title: "Song", publisher: "Band", thumbnailUrl: "https://i1.sndcdn.com/a.jpg",
  durationMs: 200000, positionMs: 0, positionAt: 0, volume: 50, isPlaying: false, canPlay: true, canSkip: true,
  ...overrides,
});

test("acts only in the top-level panel page of the local origin", () => {
  for (const options of [
    { url: "http://localhost:3018/library" },
    { url: "http://127.0.0.1:3018/tray.html" },
    { url: "http://localhost:3019/tray.html" },
    { top: false },
  ]) assert.equal(panel(options).calls.length, 0, JSON.stringify(options));
  const p = panel({ url: "http://localhost:3018/tray.html?x#y" });
  assert.deepEqual(p.commands("tray_state"), [{ onState: "__CHANNEL__:1" }]);
});

test("a missing control stops the set-up: nothing is sent", () => {
  const p = panel({ markup: body.replace('id="skip"', 'id="other"') });
  assert.match(String(p.error), /Missing tray control skip/);
  assert.equal(p.calls.length, 0);
});

test("the track is shown as text, with the states of its controls", () => {
  const p = panel();
  assert.equal(p.$("track").hidden, true);
  p.send({ kind: "track", data: track({ title: '<img src=x onerror="alert(1)">', publisher: "", volume: 0, canPlay: false, canSkip: false, durationMs: 0 }) });
  assert.equal(p.$("title").textContent, '<img src=x onerror="alert(1)">');
  assert.equal(p.$("title").children.length, 0, "a title never becomes markup");
  assert.equal(p.$("artist").textContent, "Lounge");
  assert.equal(p.$("empty").hidden, true);
  assert.equal(p.$("progress").hidden, true);
  assert.equal(p.$("playback").disabled, true);
  assert.equal(p.$("skip").getAttribute("aria-label"), "Skipping is off in this room");
  assert.equal(p.$("skip-hint").title, "Skipping is off in this room");
  assert.equal(p.$("mute").title, "Unmute");
  assert.equal(p.$("muted").hasAttribute("hidden"), false);
  assert.equal(p.$("audible").hasAttribute("hidden"), true);
  p.click(p.$("playback"));
  assert.equal(p.commands("tray_command").length, 0, "a disabled button sends nothing");

  p.send({ kind: "track", data: track({ isPlaying: true }) });
  assert.equal(p.$("playback").getAttribute("aria-label"), "Pause");
  assert.equal(p.$("play").hasAttribute("hidden"), true);
  assert.equal(p.$("pause").hasAttribute("hidden"), false);
  assert.equal(p.$("skip").getAttribute("aria-label"), "Skip");
  assert.equal(p.$("progress").hidden, false);

  p.send({ kind: "track", data: null });
  assert.equal(p.$("track").hidden, true);
  assert.equal(p.$("empty").hidden, false);
});

test("progress, clicks, the slider and the height reach the page and the native side", () => {
  const p = panel();
  p.send({ kind: "track", data: track() });
  p.send({ kind: "progress", data: { elapsed: "1:01", duration: "3:20", seconds: 61, total: 200, fraction: 0.305 } });
  assert.equal(p.$("elapsed").textContent, "1:01");
  assert.equal(p.$("duration").textContent, "3:20");
  assert.equal(p.$("position").style.transform, "scaleX(0.305)");
  const bar = p.window.document.querySelector('[role="progressbar"]');
  assert.deepEqual([bar.getAttribute("aria-valuenow"), bar.getAttribute("aria-valuemax")], ["61", "200"]);

  p.click(p.$("title"));
  p.click(p.$("skip"));
  p.click(p.window.document.querySelector("#empty button"));
  const volume = p.$("volume");
  volume.value = "35";
  volume.dispatchEvent(new p.window.Event("input", { bubbles: true }));
  assert.equal(p.$("volume-fill").style.clipPath, "inset(0 65% 0 0)");
  assert.equal(volume.getAttribute("aria-valuetext"), "35 percent");
  assert.deepEqual(p.commands("tray_command").map((a) => a.command), ["open", "next", "open", "volume:35"]);

  p.resize(171.2);
  p.resize(171.9);
  p.resize(180);
  assert.deepEqual(p.commands("tray_resize"), [{ height: 172 }, { height: 180 }]);
});

test("a YouTube cover tries the WebP variant and falls back to the track's address", () => {
  const p = panel();
  const cover = p.$("cover");
  const hq = "https://i.ytimg.com/vi/abc_-1/hqdefault.jpg";
  p.send({ kind: "track", data: track({ thumbnailUrl: hq }) });
  assert.equal(cover.getAttribute("src"), "https://i.ytimg.com/vi_webp/abc_-1/mqdefault.webp");
  assert.ok(cover.classList.contains("opacity-0"));
  cover.dispatchEvent(new p.window.Event("error"));
  assert.equal(cover.getAttribute("src"), hq);
  cover.dispatchEvent(new p.window.Event("load"));
  assert.ok(!cover.classList.contains("opacity-0"));

  p.send({ kind: "track", data: track({ thumbnailUrl: hq, volume: 10 }) });
  assert.equal(cover.getAttribute("src"), hq, "the same address does not reload");
  p.send({ kind: "track", data: track({ thumbnailUrl: "https://i1.sndcdn.com/a.jpg" }) });
  assert.equal(cover.getAttribute("src"), "https://i1.sndcdn.com/a.jpg");
  p.send({ kind: "track", data: track({ thumbnailUrl: "  " }) });
  assert.match(cover.getAttribute("src"), /^data:image\/svg\+xml,/);
});

test("messages arrive in index order and a throwing render does not stop the channel", () => {
  const p = panel();
  const thrown = [];
  p.window.queueMicrotask = (fn) => {
    try {
      fn();
    } catch (e) {
      thrown.push(e);
    }
  };
  p.deliver(1, { kind: "track", data: track({ title: "Second" }) });
  assert.equal(p.$("track").hidden, true, "held until message 0 arrives");
  p.deliver(0, { kind: "track", data: { get title() { throw new Error("bad record"); } } });
  assert.equal(p.$("title").textContent, "Second");
  assert.deepEqual(thrown.map((e) => e.message), ["bad record"]);
});
