// The page bridge: the desktop interface of the pages in the main and floating windows. It runs at
// document start in every document of those windows and does nothing outside the top-level
// document of the local origin.
(function () {
  "use strict";
  var LOCAL_ORIGIN = "@QUIB_LOCAL_ORIGIN@";
  if (window.top !== window || window.location.origin !== LOCAL_ORIGIN) return;
  var fw = window.__quibFramework;
  if (!fw || typeof fw.invoke !== "function") return;

  var VERSION = "@QUIB_VERSION@";
  var RELEASE_NOTES =
    "### Features\n" +
    "- Linux desktop client with the main player window and the floating mini-player\n" +
    "- Media keys, tray panel and start at login\n" +
    "\n" +
    "### Fixes\n" +
    "- Links to other sites open in the system browser\n";
  var IDLE_MS = 15000;
  var isMain = String(navigator.userAgent).indexOf("QuibFloating") === -1;

  function invoke(command, args) {
    return fw.invoke(command, args);
  }
  // Background calls: their failures go nowhere.
  function quietly(command, args) {
    try {
      invoke(command, args).then(undefined, function () {});
    } catch (e) {
      // ignored like a rejection
    }
  }
  function now() {
    return window.performance && typeof window.performance.now === "function" ? window.performance.now() : Date.now();
  }

  // The page end of a channel: delivers the native side's messages in index order.
  class PageChannel {
    #listener = function () {};
    #next = 0;
    #held = new Map();
    #end = null;

    constructor(listener) {
      if (typeof listener === "function") this.#listener = listener;
      var self = this;
      this.id = fw.registerCallback(function (delivery) {
        self.#deliver(delivery);
      });
    }
    get onmessage() {
      return this.#listener;
    }
    set onmessage(listener) {
      this.#listener = listener;
    }
    #deliver(delivery) {
      if (!delivery || typeof delivery.index !== "number") return;
      if (Object.prototype.hasOwnProperty.call(delivery, "end")) {
        if (delivery.index === this.#next) this.#cleanup();
        else this.#end = delivery.index;
        return;
      }
      if (delivery.index === this.#next) {
        this.#emit(delivery.message);
        this.#next += 1;
        while (this.#held.has(this.#next)) {
          var message = this.#held.get(this.#next);
          this.#held.delete(this.#next);
          this.#emit(message);
          this.#next += 1;
        }
        if (this.#next === this.#end) this.#cleanup();
      } else if (delivery.index > this.#next) {
        this.#held.set(delivery.index, delivery.message);
      }
    }
    #emit(message) {
      try {
        this.#listener(message);
      } catch (error) {
        // The listener's error surfaces on its own; the channel goes on delivering.
        queueMicrotask(function () {
          throw error;
        });
      }
    }
    #cleanup() {
      fw.unregisterCallback(this.id);
    }
    [fw.serialize]() {
      return "__CHANNEL__:" + this.id;
    }
    toJSON() {
      return "__CHANNEL__:" + this.id;
    }
  }

  // Update state.
  var latestUpdate = null;

  // Cinema mode.
  var cinemaOn = false;
  function cinema(on) {
    if (on === true && !cinemaOn) {
      return invoke("window_action", { action: "enter-cinema" }).then(function (entered) {
        cinemaOn = entered === true;
      });
    }
    if (on === false && cinemaOn) {
      return invoke("window_action", { action: "exit-cinema" }).then(function () {
        cinemaOn = false;
      });
    }
    return Promise.resolve();
  }

  function windowAction(action) {
    return function () {
      return invoke("window_action", { action: action });
    };
  }

  var titleBarInstall = null;
  var titleBar = Object.freeze({
    install: function () {
      if (!titleBarInstall) titleBarInstall = invoke("install_title_bar", {});
      return titleBarInstall;
    },
    popup: function (position) {
      return titleBar.install().then(function () {
        return invoke("popup_app_menu", position);
      });
    },
    minimize: windowAction("minimize"),
    isMaximized: windowAction("is-maximized"),
    toggleMaximize: windowAction("toggle-maximize"),
    close: windowAction("close"),
  });

  var cast = Object.freeze({
    startDiscovery: function (listener) {
      return invoke("cast_devices", { onDevices: new PageChannel(listener) });
    },
    stopDiscovery: function () {
      return invoke("cast_stop_discovery", {});
    },
    connect: function (deviceId, listener) {
      return invoke("cast_connect", { deviceId: deviceId, onEvent: new PageChannel(listener) });
    },
    send: function (message) {
      return invoke("cast_send", { message: message });
    },
    disconnect: function () {
      return invoke("cast_disconnect", {});
    },
  });

  var desktop = {};
  desktop.version = VERSION;
  desktop.releaseNotes = RELEASE_NOTES;
  desktop.platform = navigator.platform;
  if (isMain) desktop.titleBar = titleBar;
  desktop.updateState = function () {
    return latestUpdate;
  };
  desktop.checkUpdate = function () {
    return invoke("desktop_update", { action: "check" });
  };
  desktop.installUpdate = function () {
    return invoke("desktop_update", { action: "install" });
  };
  desktop.menu = function (items, at) {
    return invoke("popup_menu", { items: items, at: at === undefined || at === null ? null : at });
  };
  desktop.settings = function () {
    return invoke("settings", {});
  };
  desktop.updateSettings = function (patch) {
    return invoke("update_settings", { patch: patch });
  };
  desktop.openAccessibilitySettings = function () {
    return invoke("accessibility", {});
  };
  desktop.nowPlaying = function (state) {
    quietly("now_playing", { state: state });
  };
  desktop.floating = function (action, roomId) {
    return invoke("floating", { action: action, roomId: roomId === undefined || roomId === null ? null : roomId });
  };
  desktop.cinema = cinema;
  desktop.cast = cast;

  Object.defineProperty(window, "quibDesktop", {
    value: Object.freeze(desktop),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // The update subscription.
  if (isMain) {
    var updates = new PageChannel(function (state) {
      var frozen = Object.freeze(state);
      latestUpdate = frozen;
      window.dispatchEvent(new CustomEvent("quib-update", { detail: frozen }));
    });
    quietly("desktop_update", { action: "connect", onState: updates });
  }

  // External links.
  function externalAddress(value) {
    var url;
    try {
      url = new URL(String(value), window.location.href);
    } catch (e) {
      return null;
    }
    if (url.origin === window.location.origin) return null;
    if (url.protocol !== "http:" && url.protocol !== "https:" && url.protocol !== "mailto:") return null;
    return url.href;
  }
  function openExternal(address) {
    quietly("open_external", { url: address });
  }
  window.addEventListener(
    "click",
    function (event) {
      if (event.button !== 0) return;
      var target = event.target;
      if (!target || typeof target.closest !== "function") return;
      var anchor = target.closest("a[href]");
      if (!anchor || anchor.hasAttribute("download") || typeof anchor.href !== "string") return;
      var address = externalAddress(anchor.href);
      if (!address) return;
      event.preventDefault();
      openExternal(address);
    },
    true
  );
  var pageOpen = window.open;
  window.open = function (url, target, features) {
    var address = url === undefined ? null : externalAddress(url);
    if (address) {
      openExternal(address);
      return null;
    }
    return pageOpen.call(window, url, target, features);
  };

  // Idle reports.
  if (isMain) {
    var deadline = now() + IDLE_MS;
    var idle = false;
    var onTimer = function () {
      var left = deadline - now();
      if (left > 0) {
        setTimeout(onTimer, Math.ceil(left));
        return;
      }
      idle = true;
      quietly("window_idle", { idle: true });
    };
    var activity = function () {
      deadline = now() + IDLE_MS;
      if (idle) {
        idle = false;
        quietly("window_idle", { idle: false });
        setTimeout(onTimer, IDLE_MS);
      }
    };
    setTimeout(onTimer, IDLE_MS);
    ["pointerdown", "pointermove", "keydown", "wheel", "quib-command", "focus", "blur", "resize"].forEach(function (name) {
      window.addEventListener(name, activity, { capture: true, passive: true });
    });
    document.addEventListener("visibilitychange", activity, { capture: true, passive: true });
  }

  // Drag regions.
  var NOT_DRAGGABLE = ["a", "button", "form", "input", "label", "nav"];
  function inDragRegion(element) {
    var drag = false;
    for (var node = element; node && node.nodeType === 1; node = node.parentElement) {
      if (NOT_DRAGGABLE.indexOf(String(node.localName).toLowerCase()) !== -1) return false;
      if (node.getAttribute("role") === "menu") return false;
      if (node.classList && node.classList.contains("desktop-drag")) drag = true;
    }
    return drag;
  }
  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || !inDragRegion(event.target)) return;
    if (event.detail === 1) quietly("window_action", { action: "drag" });
    else if (event.detail === 2 && isMain) quietly("window_action", { action: "toggle-maximize" });
  });

  // Theme reports.
  function watchTheme() {
    var root = document.documentElement;
    if (!root) return;
    var last = null;
    var report = function () {
      var dark = root.classList.contains("dark");
      if (dark === last) return;
      last = dark;
      quietly("window_theme", { dark: dark });
    };
    report();
    new MutationObserver(report).observe(root, { attributes: true, attributeFilter: ["class"] });
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", watchTheme, { once: true });
  else watchTheme();
})();
