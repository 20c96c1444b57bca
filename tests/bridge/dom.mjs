// A small stand-in for the parts of a browser window that the page bridge touches, with a manual
// clock and a recording framework interface.
import vm from "node:vm";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const bridgeSource = fs
  .readFileSync(path.join(here, "../../dist/injected/page_bridge.js"), "utf8")
  .replace("@QUIB_VERSION@", "0.1.28")
  .replace("@QUIB_LOCAL_ORIGIN@", "http://localhost:3018");

class ClassList {
  constructor(element) {
    this.element = element;
    this.set = new Set();
  }
  contains(name) {
    return this.set.has(name);
  }
  add(name) {
    this.set.add(name);
    this.element.changed("class");
  }
  remove(name) {
    this.set.delete(name);
    this.element.changed("class");
  }
  toggle(name, on) {
    const want = on === undefined ? !this.set.has(name) : on;
    if (want) this.set.add(name);
    else this.set.delete(name);
    this.element.changed("class");
  }
}

export class Element extends EventTarget {
  constructor(doc, localName, attributes = {}) {
    super();
    this.ownerDocument = doc;
    this.localName = localName;
    this.nodeType = 1;
    this.parentElement = null;
    this.attributes = { ...attributes };
    this.classList = new ClassList(this);
    for (const c of (attributes.class || "").split(" ").filter(Boolean)) this.classList.set.add(c);
  }
  append(child) {
    child.parentElement = this;
    return child;
  }
  getAttribute(name) {
    return name in this.attributes ? this.attributes[name] : null;
  }
  hasAttribute(name) {
    return name in this.attributes;
  }
  get href() {
    if (this.localName !== "a" || !this.hasAttribute("href")) return "";
    return new URL(this.attributes.href, this.ownerDocument.location.href).href;
  }
  closest(selector) {
    if (selector !== "a[href]") throw new Error("unsupported selector " + selector);
    for (let node = this; node; node = node.parentElement)
      if (node.localName === "a" && node.hasAttribute("href")) return node;
    return null;
  }
  changed(attribute) {
    this.ownerDocument.attributeChanged(this, attribute);
  }
}

// A page in a window: `label` picks the user agent, `url` the document's address, `top` whether
// it is the top-level document.
export function makePage({ url = "http://localhost:3018/library", floating = false, top = true, answer } = {}) {
  const calls = [];
  const callbacks = new Map();
  let nextCallback = 1;
  let clock = 0;
  let timers = [];
  const observers = [];
  const serialize = Symbol("serialize");

  const location = new URL(url);
  const windowTarget = new EventTarget();
  const document = new EventTarget();
  document.location = location;
  document.readyState = "loading";
  document.attributeChanged = (element, attribute) => {
    for (const o of observers)
      if (o.target === element && (!o.filter || o.filter.includes(attribute))) queueMicrotask(() => o.callback([]));
  };
  document.documentElement = new Element(document, "html");
  document.body = document.documentElement.append(new Element(document, "body"));

  const opened = [];
  const win = windowTarget;
  Object.assign(win, {
    location,
    document,
    navigator: {
      userAgent: "Mozilla/5.0 (Windows NT 10.0) QuibDesktop/0.1.28" + (floating ? " QuibFloating" : ""),
      platform: "Linux x86_64",
    },
    performance: { now: () => clock },
    setTimeout: (fn, ms) => {
      const t = { at: clock + ms, fn };
      timers.push(t);
      return t;
    },
    open: (...args) => {
      opened.push(args);
      return "page-window";
    },
    __quibFramework: Object.freeze({
      invoke(command, args) {
        // Arguments travel as JSON, as the real channel carries them.
        const payload = JSON.parse(
          JSON.stringify(args, function (key, value) {
            return value && typeof value === "object" && typeof value[serialize] === "function" ? value[serialize]() : value;
          })
        );
        calls.push({ command, payload });
        return answer ? answer(command, payload) : Promise.resolve(null);
      },
      registerCallback(fn) {
        const id = nextCallback++;
        callbacks.set(id, fn);
        return id;
      },
      unregisterCallback(id) {
        callbacks.delete(id);
      },
      runCallback(id, value) {
        const fn = callbacks.get(id);
        if (fn) fn(value);
      },
      serialize,
    }),
  });
  win.window = win;
  win.top = top ? win : {};
  win.MutationObserver = class {
    constructor(callback) {
      this.callback = callback;
    }
    observe(target, options) {
      observers.push({ target, callback: this.callback, filter: options.attributeFilter });
    }
  };
  win.CustomEvent = CustomEvent;
  win.URL = URL;
  win.Map = Map;
  // The bridge's own microtasks are kept for the test to run, so that what they throw can be read.
  const microtasks = [];
  win.queueMicrotask = (fn) => microtasks.push(fn);
  win.Promise = Promise;

  const context = vm.createContext(win);
  vm.runInContext(bridgeSource, context);

  return {
    window: win,
    document,
    calls,
    callbacks,
    opened,
    commands: (name) => calls.filter((c) => c.command === name).map((c) => c.payload),
    loaded() {
      document.readyState = "interactive";
      document.dispatchEvent(new Event("DOMContentLoaded"));
    },
    element(localName, attributes, parent = document.body) {
      return parent.append(new Element(document, localName, attributes));
    },
    // Moves the clock, running due timers in order.
    advance(ms) {
      const until = clock + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        const next = timers[0];
        if (!next || next.at > until) break;
        timers.shift();
        clock = next.at;
        next.fn();
      }
      clock = until;
    },
    // Runs the bridge's microtasks; answers what they threw.
    runMicrotasks() {
      const thrown = [];
      for (const fn of microtasks.splice(0)) {
        try {
          fn();
        } catch (e) {
          thrown.push(e);
        }
      }
      return thrown;
    },
    deliver(id, value) {
      win.__quibFramework.runCallback(id, value);
    },
  };
}

export const settle = () => new Promise((resolve) => setImmediate(resolve));
