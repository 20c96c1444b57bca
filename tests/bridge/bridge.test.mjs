import { test } from "node:test";
import assert from "node:assert/strict";
import { makePage, settle } from "./dom.mjs";

function pointerEvent(type, target, props) {
  const event = new Event(type, { cancelable: true });
  Object.defineProperty(event, "target", { value: target });
  for (const [k, v] of Object.entries(props)) Object.defineProperty(event, k, { value: v });
  return event;
}

test("only the top-level document of the local origin gets the bridge", () => {
  for (const options of [
    { url: "about:blank" },
    { url: "http://127.0.0.1:3018/library" },
    { url: "https://localhost:3018/library" },
    { url: "http://localhost:3019/" },
    { url: "https://www.youtube.com/embed/x" },
    { top: false },
  ]) {
    const page = makePage(options);
    page.loaded();
    assert.equal(page.window.quibDesktop, undefined, JSON.stringify(options));
    assert.equal(page.calls.length, 0, JSON.stringify(options));
    assert.equal(page.window.open("mailto:a@example.com"), "page-window");
  }
});

test("quibDesktop is a fixed, frozen object with its members in order", () => {
  const main = makePage();
  const desc = Object.getOwnPropertyDescriptor(main.window, "quibDesktop");
  assert.equal(desc.writable, false);
  assert.equal(desc.configurable, false);
  assert.equal(desc.enumerable, false);
  assert.ok(Object.isFrozen(desc.value));
  assert.deepEqual(Object.keys(desc.value), [
    "version", "releaseNotes", "platform", "titleBar", "updateState", "checkUpdate", "installUpdate", "menu",
    "settings", "updateSettings", "openAccessibilitySettings", "nowPlaying", "floating", "cinema", "cast",
  ]);
  assert.equal(desc.value.version, "0.1.28");
  assert.match(desc.value.releaseNotes, /### Features\n- [^\n]+[\s\S]*### Fixes\n- /);
  assert.equal(desc.value.platform, "Linux x86_64");
  assert.ok(Object.isFrozen(desc.value.titleBar) && Object.isFrozen(desc.value.cast));
  assert.deepEqual(Object.keys(desc.value.cast), ["startDiscovery", "stopDiscovery", "connect", "send", "disconnect"]);

  const floating = makePage({ floating: true });
  assert.equal(floating.window.quibDesktop.titleBar, undefined);
  assert.equal(floating.commands("desktop_update").length, 0, "no update subscription on the floating page");
});

test("channel delivers in index order and ends on the end marker", async () => {
  const page = makePage();
  const got = [];
  page.window.quibDesktop.cast.startDiscovery((m) => got.push(m));
  const [{ onDevices }] = page.commands("cast_devices");
  assert.match(onDevices, /^__CHANNEL__:\d+$/);
  const id = Number(onDevices.slice("__CHANNEL__:".length));

  page.deliver(id, { index: 1, message: "b" });
  assert.deepEqual(got, []);
  page.deliver(id, { index: 0, message: "a" });
  assert.deepEqual(got, ["a", "b"]);
  page.deliver(id, { index: 3, end: true });
  assert.ok(page.callbacks.has(id), "the end waits for message 2");
  page.deliver(id, { index: 2, message: "c" });
  assert.deepEqual(got, ["a", "b", "c"]);
  assert.ok(!page.callbacks.has(id), "unregistered right after the last message");
});

test("an end marker in turn unregisters at once; a throwing listener does not stop the channel", () => {
  const page = makePage();
  const got = [];
  page.window.quibDesktop.cast.connect("dev", (m) => {
    got.push(m);
    if (m === 0) throw new Error("listener failed");
  });
  const [{ deviceId, onEvent }] = page.commands("cast_connect");
  assert.equal(deviceId, "dev");
  const id = Number(onEvent.split(":")[1]);
  page.deliver(id, { index: 0, message: 0 });
  page.deliver(id, { index: 1, message: 1 });
  assert.deepEqual(got, [0, 1]);
  page.deliver(id, { index: 2, end: true });
  assert.ok(!page.callbacks.has(id));
  assert.deepEqual(page.runMicrotasks().map((e) => e.message), ["listener failed"]);
});

test("update subscription keeps the latest frozen state and re-sends it as quib-update", () => {
  const page = makePage();
  const [{ action, onState }] = page.commands("desktop_update");
  assert.equal(action, "connect");
  assert.equal(page.window.quibDesktop.updateState(), null);
  const seen = [];
  page.window.addEventListener("quib-update", (e) => seen.push(e.detail));
  page.deliver(Number(onState.split(":")[1]), { index: 0, message: { status: "checking" } });
  const state = page.window.quibDesktop.updateState();
  assert.equal(state.status, "checking");
  assert.ok(Object.isFrozen(state));
  assert.equal(seen[0], state);
});

test("link capture", () => {
  const page = makePage();
  const cases = [
    { attrs: { href: "https://example.com/x" }, button: 0, opened: "https://example.com/x" },
    { attrs: { href: "mailto:a@example.com" }, button: 0, opened: "mailto:a@example.com" },
    { attrs: { href: "/room/abc" }, button: 0, opened: null },
    { attrs: { href: "http://localhost:3018/x" }, button: 0, opened: null },
    { attrs: { href: "https://example.com/x", download: "" }, button: 0, opened: null },
    { attrs: { href: "https://example.com/x" }, button: 1, opened: null },
    { attrs: { href: "ftp://example.com/x" }, button: 0, opened: null },
    { attrs: {}, button: 0, opened: null },
  ];
  for (const c of cases) {
    const before = page.commands("open_external").length;
    const anchor = page.element("a", c.attrs);
    const inner = anchor.append(page.element("span", {}, anchor));
    const event = pointerEvent("click", inner, { button: c.button });
    page.window.dispatchEvent(event);
    const sent = page.commands("open_external").slice(before);
    assert.deepEqual(sent, c.opened ? [{ url: c.opened }] : [], JSON.stringify(c));
    assert.equal(event.defaultPrevented, Boolean(c.opened), JSON.stringify(c));
  }
});

test("window.open opens other origins outside and leaves the page's own to the page", () => {
  const page = makePage();
  assert.equal(page.window.open("mailto:a@example.com"), null);
  assert.deepEqual(page.commands("open_external"), [{ url: "mailto:a@example.com" }]);
  assert.equal(page.window.open("/room/x", "_blank", "popup"), "page-window");
  assert.deepEqual(page.opened, [["/room/x", "_blank", "popup"]]);
});

test("idle reports: true once after 15 s without activity, false at the next activity", () => {
  const page = makePage();
  page.advance(10000);
  page.window.dispatchEvent(new Event("pointermove"));
  page.advance(14999);
  assert.deepEqual(page.commands("window_idle"), []);
  page.advance(5001);
  assert.deepEqual(page.commands("window_idle"), [{ idle: true }]);
  page.advance(60000);
  page.window.dispatchEvent(new Event("pointermove"));
  page.window.dispatchEvent(new Event("keydown"));
  assert.deepEqual(page.commands("window_idle"), [{ idle: true }, { idle: false }]);
  page.document.dispatchEvent(new Event("visibilitychange"));
  page.advance(14999);
  assert.equal(page.commands("window_idle").length, 2);
  page.advance(1);
  assert.deepEqual(page.commands("window_idle").at(-1), { idle: true });

  const floating = makePage({ floating: true });
  floating.advance(100000);
  assert.deepEqual(floating.commands("window_idle"), []);
});

test("drag regions", () => {
  for (const floating of [false, true]) {
    const page = makePage({ floating });
    const bar = page.element("div", { class: "desktop-drag" });
    const title = page.element("span", {}, bar);
    const button = page.element("button", {}, bar);
    const icon = page.element("span", {}, button);
    const menu = page.element("div", { role: "menu" }, bar);
    const press = (target, detail, button = 0) =>
      page.document.dispatchEvent(pointerEvent("mousedown", target, { button, detail }));
    press(title, 1);
    press(title, 2);
    press(title, 3);
    press(icon, 1);
    press(menu, 1);
    press(title, 1, 2);
    press(page.document.body, 1);
    const expected = floating ? [{ action: "drag" }] : [{ action: "drag" }, { action: "toggle-maximize" }];
    assert.deepEqual(page.commands("window_action"), expected, floating ? "floating" : "main");
  }
});

test("theme reports only on a change of the dark class", async () => {
  const page = makePage();
  page.document.documentElement.classList.add("dark");
  assert.deepEqual(page.commands("window_theme"), [], "nothing before the content has loaded");
  page.loaded();
  assert.deepEqual(page.commands("window_theme"), [{ dark: true }]);
  page.document.documentElement.classList.add("compact");
  await settle();
  assert.equal(page.commands("window_theme").length, 1);
  page.document.documentElement.classList.remove("dark");
  await settle();
  assert.deepEqual(page.commands("window_theme"), [{ dark: true }, { dark: false }]);
});

test("cinema sends enter once when the window entered, again when it did not", async () => {
  for (const entered of [true, false]) {
    const page = makePage({ answer: (c, p) => Promise.resolve(p.action === "enter-cinema" ? entered : null) });
    await page.window.quibDesktop.cinema(true);
    await page.window.quibDesktop.cinema(true);
    const enters = page.commands("window_action").filter((p) => p.action === "enter-cinema").length;
    assert.equal(enters, entered ? 1 : 2);
    await page.window.quibDesktop.cinema(false);
    const exits = page.commands("window_action").filter((p) => p.action === "exit-cinema").length;
    assert.equal(exits, entered ? 1 : 0);
  }
  const failing = makePage({ answer: () => Promise.reject("nope") });
  await assert.rejects(failing.window.quibDesktop.cinema(true), (e) => e === "nope");
});

test("titleBar.install sends once and keeps its promise, failed or not", async () => {
  const page = makePage({ answer: (c) => (c === "install_title_bar" ? Promise.reject("no bar") : Promise.resolve(null)) });
  const bar = page.window.quibDesktop.titleBar;
  const first = bar.install();
  assert.equal(bar.install(), first);
  await assert.rejects(first, (e) => e === "no bar");
  await assert.rejects(bar.popup({ x: 1, y: 2 }), (e) => e === "no bar");
  assert.equal(page.commands("install_title_bar").length, 1);
  assert.equal(page.commands("popup_app_menu").length, 0);

  const ok = makePage();
  await ok.window.quibDesktop.titleBar.popup({ x: 1, y: 2 });
  assert.deepEqual(ok.commands("popup_app_menu"), [{ x: 1, y: 2 }]);
});

test("members send their commands with their arguments", async () => {
  const page = makePage({ answer: () => Promise.reject("failed") });
  const d = page.window.quibDesktop;
  const rejected = [
    d.checkUpdate(), d.installUpdate(), d.menu([{ id: "a" }]), d.settings(), d.updateSettings({ trayIcon: false }),
    d.openAccessibilitySettings(), d.floating("open"), d.cast.stopDiscovery(), d.cast.send("{}"), d.cast.disconnect(),
    d.titleBar.minimize(), d.titleBar.isMaximized(), d.titleBar.toggleMaximize(), d.titleBar.close(),
  ];
  for (const p of rejected) await assert.rejects(p, (e) => e === "failed");
  assert.equal(d.nowPlaying({ title: "x" }), undefined, "nowPlaying swallows its failure");
  await settle();
  const sent = page.calls.slice(1).map((c) => [c.command, c.payload]);
  assert.deepEqual(sent, [
    ["desktop_update", { action: "check" }],
    ["desktop_update", { action: "install" }],
    ["popup_menu", { items: [{ id: "a" }], at: null }],
    ["settings", {}],
    ["update_settings", { patch: { trayIcon: false } }],
    ["accessibility", {}],
    ["floating", { action: "open", roomId: null }],
    ["cast_stop_discovery", {}],
    ["cast_send", { message: "{}" }],
    ["cast_disconnect", {}],
    ["window_action", { action: "minimize" }],
    ["window_action", { action: "is-maximized" }],
    ["window_action", { action: "toggle-maximize" }],
    ["window_action", { action: "close" }],
    ["now_playing", { state: { title: "x" } }],
  ]);
});
