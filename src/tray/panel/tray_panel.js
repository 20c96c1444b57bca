// The tray panel's script: it runs at document start in every document of the panel window and
// acts only in the top-level document of the panel's own page. It renders the feed of the player
// window's track, and sends the user's clicks, the volume and the page's height to the native
// side. Titles and names come from other users: they only ever become text nodes.
(function () {
  "use strict";
  var LOCAL_ORIGIN = "@QUIB_LOCAL_ORIGIN@";
  var PAGE_PATH = "/tray.html";
  if (window.top !== window || window.location.origin !== LOCAL_ORIGIN || window.location.pathname !== PAGE_PATH)
    return;
  var fw = window.__quibFramework;
  if (!fw || typeof fw.invoke !== "function") return;

  var PLACEHOLDER =
    "data:image/svg+xml," +
    encodeURIComponent(
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 200">' +
        '<rect width="200" height="200" rx="24" fill="#16161c"/>' +
        '<circle cx="100" cy="100" r="72" fill="#1f1f27"/>' +
        '<circle cx="100" cy="100" r="52" fill="#2a2a34"/>' +
        '<circle cx="100" cy="100" r="18" fill="#141418"/>' +
        '<circle cx="100" cy="100" r="6" fill="#c7c7d1"/>' +
        '<path d="M100 28 A72 72 0 0 1 172 100" fill="none" stroke="#3a3a46" stroke-width="6" stroke-linecap="round"/>' +
        "</svg>"
    );
  var YOUTUBE_HQ = /^(https:\/\/i\.ytimg\.com\/vi\/[A-Za-z0-9_-]+\/)hqdefault\.jpg(\?.*)?$/;
  var YOUTUBE_MQ = /^https:\/\/i\.ytimg\.com\/vi\/[A-Za-z0-9_-]+\/mqdefault\.jpg(\?.*)?$/;

  // Failures of the panel's calls go nowhere.
  function quietly(command, args) {
    try {
      fw.invoke(command, args).then(undefined, function () {});
    } catch (e) {
      // ignored like a rejection
    }
  }

  // The page end of a channel: delivers the native side's messages in index order.
  class PageChannel {
    #listener;
    #next = 0;
    #held = new Map();
    #end = null;

    constructor(listener) {
      this.#listener = listener;
      var self = this;
      this.id = fw.registerCallback(function (delivery) {
        self.#deliver(delivery);
      });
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
        // The handler's error surfaces on its own; the channel goes on delivering.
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

  function control(id) {
    var element = document.getElementById(id);
    if (!element) throw new Error("Missing tray control " + id);
    return element;
  }

  // The `hidden` attribute, which the SVG glyphs have no property for.
  function hide(element, hidden) {
    element.toggleAttribute("hidden", hidden);
  }

  function text(value) {
    return typeof value === "string" ? value : "";
  }

  // The cover: a YouTube thumbnail first tries its sharper WebP variant and falls back to the
  // address the track carries; the picture shows once it has loaded.
  function coverView(image) {
    var last = null;
    var fallback = PLACEHOLDER;
    var candidate = null;
    function useFallback() {
      candidate = null;
      image.setAttribute("src", fallback);
    }
    image.addEventListener("error", function () {
      if (candidate !== null && image.getAttribute("src") === candidate) useFallback();
    });
    image.addEventListener("load", function () {
      // YouTube answers a missing variant with a 120 × 90 stand-in picture.
      if (candidate !== null && image.naturalWidth === 120 && image.naturalHeight === 90) {
        if (image.getAttribute("src") === candidate) useFallback();
        return;
      }
      image.classList.remove("opacity-0");
    });
    return function show(address) {
      var given = text(address);
      if (given === last) return;
      last = given;
      var normal = given.trim() || PLACEHOLDER;
      var medium = normal.replace(YOUTUBE_HQ, "$1mqdefault.jpg$2");
      candidate = YOUTUBE_MQ.test(medium)
        ? medium.replace("/vi/", "/vi_webp/").replace("mqdefault.jpg", "mqdefault.webp")
        : null;
      fallback = normal;
      image.classList.add("opacity-0");
      image.setAttribute("src", candidate !== null ? candidate : fallback);
    };
  }

  function setup() {
    var main = document.querySelector("main");
    if (!main) return;
    var playback = control("playback");
    var skip = control("skip");
    var mute = control("mute");
    var volume = control("volume");
    var showCover = coverView(control("cover"));
    var position = control("position");

    function showVolume(level) {
      volume.value = String(level);
      volume.setAttribute("aria-valuetext", level + " percent");
      control("volume-fill").style.clipPath = "inset(0 " + (100 - level) + "% 0 0)";
      var silent = level === 0;
      mute.title = silent ? "Unmute" : "Mute";
      mute.setAttribute("aria-label", mute.title);
      hide(control("muted"), !silent);
      hide(control("audible"), silent);
    }

    function showProgress(p) {
      control("elapsed").textContent = text(p.elapsed);
      control("duration").textContent = text(p.duration);
      position.style.transform = "scaleX(" + Number(p.fraction) + ")";
      var bar = position.closest('[role="progressbar"]') || position.parentElement;
      bar.setAttribute("aria-valuenow", String(p.seconds));
      bar.setAttribute("aria-valuemax", String(p.total));
    }

    function showTrack(t) {
      hide(control("track"), t === null);
      hide(control("empty"), t !== null);
      if (t === null) return;
      control("title").textContent = text(t.title);
      control("artist").textContent = text(t.publisher) || text(t.roomName);
      showCover(t.thumbnailUrl);
      hide(control("progress"), !(t.durationMs > 0));
      playback.disabled = t.canPlay === false;
      var label = t.isPlaying ? "Pause" : "Play";
      playback.title = label;
      playback.setAttribute("aria-label", label);
      hide(control("play"), !!t.isPlaying);
      hide(control("pause"), !t.isPlaying);
      skip.disabled = t.canSkip === false;
      var skipLabel = t.canSkip ? "Skip" : "Skipping is off in this room";
      skip.setAttribute("aria-label", skipLabel);
      control("skip-hint").title = skipLabel;
      showVolume(Number(t.volume));
    }

    var channel = new PageChannel(function (event) {
      if (!event) return;
      if (event.kind === "progress") showProgress(event.data || {});
      else showTrack(event.data === undefined ? null : event.data);
    });

    main.addEventListener("click", function (event) {
      var target = event.target;
      if (!(target instanceof Element)) return;
      var button = target.closest("button:not(:disabled)");
      var command = button && button.getAttribute("data-command");
      if (command) quietly("tray_command", { command: command });
    });

    volume.addEventListener("input", function () {
      showVolume(Number(volume.value));
      quietly("tray_command", { command: "volume:" + volume.value });
    });

    var lastHeight = 0;
    new ResizeObserver(function () {
      var height = Math.ceil(main.getBoundingClientRect().height);
      if (height === lastHeight) return;
      lastHeight = height;
      quietly("tray_resize", { height: height });
    }).observe(main);

    quietly("tray_state", { onState: channel });
  }

  var started = false;
  function start() {
    if (started) return;
    started = true;
    setup();
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start, { once: true });
  else start();
})();
