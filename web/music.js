// The page's music: the tunes the shell's own player hands over
// (Module.page.playTune) are decoded by libxmp, compiled to a WebAssembly
// module of its own that only pages whose archive plays music carry (the
// "music" data element), and played through Web Audio from its audio
// callback. Browsers allow sound only after the visitor's first key or tap,
// so a tune handed over before that waits for it. One tune plays at a time;
// a new one, a stop or the end of the run ends it. Joined into one script
// with page.js, whose audio context and status line it uses.

// Frames the decoder renders per audio callback: about 85 ms at 48 kHz.
const MUSIC_FRAMES = 4096;
const MUSIC_GAIN = 0.6;
// The first seconds of each tune are kept for the page's tests and
// measurements (window.wadshell.music.samples: the left channel).
const MUSIC_KEPT_SECONDS = 3;

let decoder = null;     // a promise of the decoder's exports
let tune = null;        // the tune playing or waiting: {name, bytes, node}
let tunesPlayed = 0;

// Whether the page carries the decoder.
function hasMusic() {
  const element = document.getElementById('music');
  return !!element && (element.getAttribute('data-src') || element.textContent.trim() !== '');
}

// The decoder, instantiated once. It is a module without glue: the little
// of the C library's system interface it imports answers "not here".
function loadDecoder() {
  if (decoder) return decoder;
  let memory = null;
  const words = () => new DataView(memory.buffer);
  const system = {
    fd_write(fd, iovs, count, written) {
      let total = 0;
      for (let i = 0; i < count; ++i) total += words().getUint32(iovs + i * 8 + 4, true);
      words().setUint32(written, total, true);
      return 0;
    },
    environ_sizes_get(count, size) {
      words().setUint32(count, 0, true);
      words().setUint32(size, 0, true);
      return 0;
    },
    environ_get: () => 0,
  };
  const notHere = (table) => new Proxy(table, {
    get: (t, name) => (name in t ? t[name] : () => 52),  // ENOSYS
  });
  const imports = { wasi_snapshot_preview1: notHere(system), env: notHere({
    emscripten_notify_memory_growth: () => {},
  }) };
  decoder = payload('music')
      .then((body) => new Response(body).arrayBuffer())
      .then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then(({ instance }) => {
        memory = instance.exports.memory;
        if (instance.exports._initialize) instance.exports._initialize();
        return instance.exports;
      });
  return decoder;
}

function musicStatus(text) {
  statusLine.textContent = text;
}

function playTune(name, bytes) {
  stopTune();
  if (!hasMusic()) {
    musicStatus('music: this page plays none (' + name + ')');
    return;
  }
  tune = { name, bytes, node: null, number: ++tunesPlayed };
  stats.music = { name, state: 'waiting', rate: 0, samples: null, kept: 0 };
  if (audio) startTune(tune);
}

// Starts the tune that waited for the visitor's first key or tap.
function startWaitingTune() {
  if (tune && !tune.node && !tune.starting) startTune(tune);
}

function startTune(t) {
  t.starting = true;
  loadDecoder().then((d) => {
    if (tune !== t || !audio || audio.state === 'closed') return;
    const at = d.music_alloc(t.bytes.length);
    new Uint8Array(d.memory.buffer).set(t.bytes, at);
    const code = d.music_start(at, t.bytes.length, audio.sampleRate);
    d.music_free(at);
    if (code !== 0) {
      stats.music.state = 'unplayable';
      musicStatus('music: ' + t.name + ' is no tune this page can play');
      tune = null;
      return;
    }
    const kept = stats.music;
    kept.rate = audio.sampleRate;
    kept.samples = new Float32Array(Math.round(audio.sampleRate * MUSIC_KEPT_SECONDS));
    kept.state = 'playing';
    const node = t.node = audio.createScriptProcessor(MUSIC_FRAMES, 0, 2);
    node.onaudioprocess = (event) => {
      const left = event.outputBuffer.getChannelData(0);
      const right = event.outputBuffer.getChannelData(1);
      const frames = left.length;
      const from = tune === t ? d.music_render(frames) : 0;
      if (!from) {
        left.fill(0);
        right.fill(0);
        if (tune === t) {
          kept.state = 'ended';
          stopTune();
        }
        return;
      }
      const samples = new Int16Array(d.memory.buffer, from, frames * 2);
      for (let i = 0; i < frames; ++i) {
        left[i] = samples[i * 2] / 32768 * MUSIC_GAIN;
        right[i] = samples[i * 2 + 1] / 32768 * MUSIC_GAIN;
      }
      const room = Math.min(frames, kept.samples.length - kept.kept);
      if (room > 0) {
        kept.samples.set(left.subarray(0, room), kept.kept);
        kept.kept += room;
      }
    };
    node.connect(audio.destination);
    clearTimeout(audioRest);
    if (audio.state === 'suspended') audio.resume();
  }).catch((error) => {
    if (tune !== t) return;
    tune = null;
    stats.music.state = 'unplayable';
    musicStatus('music: the decoder cannot run here (' + error.message + ')');
  });
}

// Whether a tune holds the audio context awake.
function tunePlaying() {
  return !!(tune && tune.node);
}

function stopTune() {
  const t = tune;
  tune = null;
  if (!t) return;
  if (stats.music && stats.music.state !== 'ended') stats.music.state = 'stopped';
  if (t.node) {
    t.node.disconnect();
    t.node.onaudioprocess = null;
    decoder.then((d) => {
      if (!tune) d.music_stop();
    });
    clearTimeout(audioRest);
    audioRest = setTimeout(() => audio.suspend(), AUDIO_REST_MS);
  }
}
