// Stands in for the IFrame Player API at its address: players are plain records whose position
// runs with the page clock while "playing", and every call is noted in window.__yt.calls.
(function () {
  var calls = [];
  var players = [];
  window.__yt = { calls: calls, players: players };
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
    players.push(self);
    function note(name, args) { calls.push({ name: name, args: args, at: Date.now() }); }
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
    self.setVolume = function (v) { self.volume = v; };
    self.mute = function () { self.muted = true; };
    self.unMute = function () { self.muted = false; };
    self.destroy = function () { note('destroy', []); };
    self.end = function () { self.base = self.position(); emit(State.ENDED); };
    setTimeout(function () { if (options.events && options.events.onReady) options.events.onReady({ target: self }); }, 0);
  }
  window.YT = { Player: Player, PlayerState: State };
  setTimeout(function () { if (window.onYouTubeIframeAPIReady) window.onYouTubeIframeAPIReady(); }, 0);
})();
