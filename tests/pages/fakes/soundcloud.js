// Stands in for the Widget API at its address: one record per widget frame, position with the
// page clock while playing; calls are noted in window.__sc.calls. `__sc.listeners()` counts the
// bound listeners of every widget by event, and `__sc.emit(event, data)` sends an event to them.
(function () {
  var calls = [];
  var widgets = new Map();
  var Events = { READY: 'ready', PLAY: 'play', PAUSE: 'pause', FINISH: 'finish', SEEK: 'seek', PLAY_PROGRESS: 'playProgress', ERROR: 'error' };
  function emitTo(w, event, data) { (w.listeners[event] || []).slice().forEach(function (fn) { fn(data); }); }
  window.__sc = {
    calls: calls,
    widgets: widgets,
    listeners: function () {
      var counts = [];
      widgets.forEach(function (entry) {
        var count = {};
        Object.keys(entry.state.listeners).forEach(function (event) { count[event] = entry.state.listeners[event].length; });
        counts.push(count);
      });
      return counts;
    },
    emit: function (event, data) { widgets.forEach(function (entry) { emitTo(entry.state, event, data); }); },
  };
  function Widget(frame) {
    var known = widgets.get(frame);
    if (known) return known.api;
    var w = { playing: false, base: 0, since: Date.now(), volume: 100, listeners: {} };
    function note(name, args) { calls.push({ name: name, args: args, at: Date.now() }); }
    function emit(event, data) { emitTo(w, event, data); }
    function position() { return w.playing ? w.base + (Date.now() - w.since) : w.base; }
    var api = {
      bind: function (event, fn) { (w.listeners[event] = w.listeners[event] || []).push(fn); if (event === Events.READY) setTimeout(function () { fn(); }, 0); },
      unbind: function (event) { delete w.listeners[event]; },
      play: function () { note('play', []); if (!w.playing) { w.base = position(); w.since = Date.now(); w.playing = true; emit(Events.PLAY); } },
      pause: function () { note('pause', []); if (w.playing) { w.base = position(); w.playing = false; emit(Events.PAUSE); } },
      seekTo: function (ms) { note('seekTo', [ms]); w.base = ms; w.since = Date.now(); emit(Events.SEEK); },
      setVolume: function (v) { note('setVolume', [v]); w.volume = v; },
      getPosition: function (cb) { setTimeout(function () { cb(position()); }, 0); },
      isPaused: function (cb) { setTimeout(function () { cb(!w.playing); }, 0); },
    };
    widgets.set(frame, { api: api, state: w });
    return api;
  }
  Widget.Events = Events;
  window.SC = { Widget: Widget };
})();
