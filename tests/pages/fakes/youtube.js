// Stands in for the IFrame Player API at its address: players are plain records whose position
// runs with the page clock while "playing", and every call is noted in window.__yt.calls.
// `window.__ytHoldReady = true` (set before the script runs) keeps players from becoming ready
// until `__yt.ready()`; `player.fail(code)` reports a player error as the API does.
(function () {
  var calls = [];
  var players = [];
  var held = [];
  window.__yt = {
    calls: calls,
    players: players,
    ready: function () { window.__ytHoldReady = false; held.splice(0).forEach(function (run) { run(); }); },
  };
  var State = { UNSTARTED: -1, ENDED: 0, PLAYING: 1, PAUSED: 2, BUFFERING: 3, CUED: 5 };
  function Player(element, options) {
    var self = this;
    var frame = document.createElement('iframe');
    frame.setAttribute('data-fake-youtube', options.videoId || '');
    frame.src = 'about:blank';
    element.replaceWith(frame);
    self.options = options;
    self.videoId = options.videoId || null;
    self.state = State.UNSTARTED;
    self.base = 0;
    self.since = Date.now();
    self.volume = 100;
    self.muted = false;
    self.destroyed = false;
    players.push(self);
    function note(name, args) { calls.push({ name: name, args: args, at: Date.now(), videoId: self.videoId }); }
    function emit(state) {
      self.state = state;
      if (options.events && options.events.onStateChange) options.events.onStateChange({ target: self, data: state });
    }
    self.position = function () { return self.state === State.PLAYING ? self.base + (Date.now() - self.since) / 1000 : self.base; };
    self.getCurrentTime = function () { return self.position(); };
    self.getPlayerState = function () { return self.state; };
    self.seekTo = function (seconds) { note('seekTo', [seconds]); self.base = seconds; self.since = Date.now(); };
    self.playVideo = function () { note('playVideo', []); if (self.state !== State.PLAYING) { self.base = self.position(); self.since = Date.now(); emit(State.PLAYING); } };
    self.pauseVideo = function () { note('pauseVideo', []); if (self.state === State.PLAYING) { self.base = self.position(); emit(State.PAUSED); } };
    self.loadVideoById = function (o) { note('loadVideoById', [o]); self.videoId = o.videoId; self.base = o.startSeconds || 0; self.since = Date.now(); emit(State.PLAYING); };
    self.cueVideoById = function (o) { note('cueVideoById', [o]); self.videoId = o.videoId; self.base = o.startSeconds || 0; emit(State.CUED); };
    self.setVolume = function (v) { note('setVolume', [v]); self.volume = v; };
    self.mute = function () { note('mute', []); self.muted = true; };
    self.unMute = function () { note('unMute', []); self.muted = false; };
    self.destroy = function () { note('destroy', []); self.destroyed = true; };
    self.end = function () { self.base = self.position(); emit(State.ENDED); };
    self.fail = function (code) {
      self.base = self.position();
      self.state = State.UNSTARTED;
      if (options.events && options.events.onError) options.events.onError({ target: self, data: code });
    };
    function ready() { if (!self.destroyed && options.events && options.events.onReady) options.events.onReady({ target: self }); }
    setTimeout(function () { if (window.__ytHoldReady) held.push(ready); else ready(); }, 0);
  }
  window.YT = { Player: Player, PlayerState: State };
  setTimeout(function () { if (window.onYouTubeIframeAPIReady) window.onYouTubeIframeAPIReady(); }, 0);
})();
