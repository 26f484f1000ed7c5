// The page side of the browser player: draws the frames the player hands
// over on the canvas from the glyph atlas, turns key presses, typed text and
// taps on the on-screen keys into PC keys, plays tones, offers extracted
// files for saving, shows program lines in the status line, tells screen
// readers what changed, fits the screen to the window in whole device
// pixels, keeps the keys pressed so far in the link, plays an attract tape
// until the visitor's first input, and offers a small API to the page's
// author.
//
// The build puts this script and the player's glue into one function, so
// none of their names is global; the glue is the function startPlayer. Each
// run is an instance of its own (startPlayer called with a fresh Module over
// the one compiled module), so a new run starts from nothing and the last
// run's memory, files and pending waits go with its instance. The player
// runs only while the page calls into it or a wait of its ends; between
// those the page is idle and only the blink timer (while something blinks)
// runs.
//
// A run is deterministic but for its keys: every wait for a key takes the
// next key of the queue, so the keys consumed so far say where the run is.
// The link's fragment holds them, and a link opened (or a page reloaded)
// replays them headless: waits end at once, time runs on a virtual clock
// the player reads, and nothing is drawn or heard until the keys are spent.

const COLUMNS = 80;
const ROWS = 25;
// How the screen is drawn, as wadpack web was told (--font, --aspect, --ice):
// the letter cell 8 or 9 pixels wide (the VGA's ninth column repeats the
// eighth for 0xC0..0xDF and is blank for the others), a screen pixel 1, 1.2
// or 1.35 times as tall as wide (the DOS screen at 4:3, shown in whole rows
// of device pixels where the room allows), and the attribute's top bit as
// blinking or as a bright background.
const LOOK = (() => {
  try {
    return JSON.parse(document.getElementById('look').textContent);
  } catch {
    return {};
  }
})();
const CELL_WIDTH = LOOK.letterWidth === 9 ? 9 : 8;
const GLYPH_WIDTH = 8;  // of the atlas
const ASPECT = LOOK.aspect > 1 ? LOOK.aspect : 1;
const ICE = LOOK.ice === true;
const CELL_HEIGHT = 16;
const SCREEN_WIDTH = COLUMNS * CELL_WIDTH;
const SCREEN_HEIGHT = ROWS * CELL_HEIGHT;
const SHOWN_HEIGHT = SCREEN_HEIGHT * ASPECT;  // in screen pixels' widths
const ATLAS_COLUMNS = 16;
// The PC's text blink: the cursor changes every 8 frames of a 60 Hz
// display, blinking characters every 16.
const CURSOR_PHASE_MS = 8000 / 60;
const BLINK_PHASE_MS = 16000 / 60;
// The cursor's scan lines within the 16 of a cell, as the PC sets them.
const CURSOR_FIRST_LINE = 13;
const CURSOR_LAST_LINE = 14;
const SPEAKER_GAIN = 0.08;
// A running audio context keeps the audio threads busy even in silence, so
// it is suspended once this long has passed after the last tone.
const AUDIO_REST_MS = 2000;
// Screen readers hear what changed at most this often, so a fast repaint (a
// counter, a scroll) is read once it settles.
const ANNOUNCE_MS = 400;
// A whole multiple of device pixels is used when it fills this much of the
// room; below that the screen is scaled to the room by nearest neighbour.
const WHOLE_FILL = 0.8;
// Keys beside the screen when that makes the screen this much larger.
const BESIDE_GAIN = 1.1;
// Between two rounds of the attract tape the last screen stays this long.
const ATTRACT_REST_MS = 1500;
// Box-drawing, block and shade characters draw, they do not say anything;
// nor do the arrows a scroll bar ends in.
const DRAWING = /[\u2191\u2193\u2500-\u259f\u25a0\u25ac\u25b2\u25ba\u25bc\u25c4\u25cb\u25d8\u25d9]/g;
const ARCHIVE_NAME = 'ZOK_P1.WAD';
const TAB = 9;

const $ = (id) => document.getElementById(id);
const stage = $('stage');
const screenBox = $('screen');
const canvas = $('canvas');
const context = canvas.getContext('2d', { alpha: false });
const panel = $('panel');
const textCopy = $('text');
const description = $('description');
const announcer = $('announce');
const statusLine = $('status');
const hintLine = $('hint');
const needsLine = $('needs');
const keysBar = $('keys');
const keysButton = $('keys-button');
const fullButton = $('full');
const savesBox = $('saves');
const againButton = $('again');
const posterButton = $('poster');

if (canvas.width !== SCREEN_WIDTH) canvas.width = SCREEN_WIDTH;  // 9-pixel cells
const frame = context.createImageData(SCREEN_WIDTH, SCREEN_HEIGHT);
// The frame's pixels as one 32-bit word each, in the machine's byte order.
const pixels = new Uint32Array(frame.data.buffer);
const cells = new Uint8Array(COLUMNS * ROWS * 2);
// What each cell shows on the canvas: -1 when it must be drawn again.
const drawn = new Int32Array(COLUMNS * ROWS).fill(-1);
const touch = window.matchMedia('(pointer: coarse)');
const still = window.matchMedia('(prefers-reduced-motion: reduce)');
// A page in another page's frame takes neither the focus nor the scroll
// until the visitor clicks or taps it.
const embedded = (() => {
  try {
    return window.self !== window.top;
  } catch (e) {
    return true;
  }
})();
let engaged = !embedded;
let glyphs = null;  // 256 glyphs of 8 x 16 bits, one byte a pixel
let palette = null; // 16 colours as pixel words
let cursor = { row: 0, column: 0 };
let screenText = '';
let announced = null;  // the spoken rows as last announced
let announceTimer = 0;
let blinkTimer = 0;
let audio = null;
let audioRest = 0;
let runs = 0;
let archive = null;
let compiled = null;
let attractTape = null;  // the steps of the attract loop, while it plays
let keysShown = touch.matches;
// What the current wait accepts: its kind and keys (label, number, shown).
let offer = { kind: 'any', keys: [] };
let run = null;  // the current run (see startRun)

// What the page's author, tests and measurements read and call.
const listeners = { screen: [], end: [], errorlevel: [], start: [] };
const stats = window.wadshell = {
  state: 'loading', frames: 0, cellsDrawn: 0, firstFrameAt: 0, lastFrameAt: 0, runs: 0,
  downloads: [], tones: 0, played: [], error: '', offer, announcements: 0, errorlevel: 0,
  replayMs: 0, attracting: false,
  // The screen's 4000 bytes of character and attribute pairs, as last drawn.
  cells: () => Array.from(cells),
  text: () => screenText,
  // A fresh run, as Play again starts it.
  start: () => startFresh(),
  // A key by the name the on-screen keys give it ("Enter", "Esc", "PgDn",
  // "V"), or a browser key name ("ArrowDown"); false when there is none.
  press: (name) => pressNamed(String(name)),
  type: (text) => typeText(String(text)),
  // Events: "screen" {text}, "start" {}, "end" {errorlevel}, "errorlevel" {errorlevel}.
  on(name, listener) {
    if (listeners[name]) listeners[name].push(listener);
  },
};

// Windows (a cross-origin host page) that asked for the events by message.
const messageListeners = [];

function emit(name, detail) {
  for (const listener of listeners[name]) {
    try {
      listener(detail);
    } catch (e) {
      console.warn(e);
    }
  }
  for (const { source, origin } of messageListeners)
    source.postMessage({ wadshell: name, ...detail }, origin);
}

// --- Loading ------------------------------------------------------------

function decodeBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text.trim());
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function bytesOf(response) {
  return response.arrayBuffer().then((buffer) => new Uint8Array(buffer));
}

// The bytes of a data element as a stream: in the page, compressed and in
// base64, or in the file its data-src names.
function payload(id) {
  const element = $(id);
  const file = element.getAttribute('data-src');
  if (file) {
    const unloaded = (why) => new Error(file + ' cannot be loaded (' + why + '); a page with ' +
                                        'its parts beside it plays from a web server.');
    return fetch(file).then((response) => {
      if (!response.ok) throw unloaded(response.status);
      return response.body;
    }, (error) => {
      throw unloaded(error.message);
    });
  }
  return Promise.resolve(new Blob([decodeBase64(element.textContent)]).stream()
      .pipeThrough(new DecompressionStream('deflate')));
}

// The player's module, compiled while its bytes are still being inflated or fetched.
function compilePlayer() {
  return payload('player').then((body) => {
    const response = new Response(body, { headers: { 'Content-Type': 'application/wasm' } });
    if (WebAssembly.compileStreaming) return WebAssembly.compileStreaming(response);
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  }).catch((error) => {
    if (error instanceof WebAssembly.CompileError || /WebAssembly|wasm/i.test(error.message))
      throw new Error('WebAssembly may not run here (' + error.message + ').');
    throw error;
  });
}

function loadAtlas() {
  const png = new Blob([decodeBase64('@@ATLAS@@')], { type: 'image/png' });
  return createImageBitmap(png).then((image) => {
    const scratch = document.createElement('canvas');
    scratch.width = image.width;
    scratch.height = image.height;
    const c = scratch.getContext('2d', { willReadFrequently: true });
    c.drawImage(image, 0, 0);
    const pixels = c.getImageData(0, 0, image.width, image.height).data;
    const bits = new Uint8Array(256 * CELL_WIDTH * CELL_HEIGHT);
    for (let code = 0; code < 256; ++code) {
      const left = (code % ATLAS_COLUMNS) * GLYPH_WIDTH;
      const top = Math.floor(code / ATLAS_COLUMNS) * CELL_HEIGHT;
      const ninth = code >= 0xc0 && code <= 0xdf;
      for (let y = 0; y < CELL_HEIGHT; ++y)
        for (let x = 0; x < CELL_WIDTH; ++x) {
          const from = x < GLYPH_WIDTH ? x : ninth ? GLYPH_WIDTH - 1 : -1;
          const at = ((top + y) * image.width + left + from) * 4;
          bits[(code * CELL_HEIGHT + y) * CELL_WIDTH + x] = from >= 0 && pixels[at] > 127 ? 1 : 0;
        }
    }
    return bits;
  });
}

// The attract tape as wadpack web wrote it: [key number] or {wait: ms} steps.
function readAttractTape() {
  const text = $('attract').textContent.trim();
  if (!text || text.startsWith('@@')) return null;
  try {
    const steps = JSON.parse(text);
    return Array.isArray(steps) && steps.length ? steps : null;
  } catch (e) {
    return null;
  }
}

// A page that cannot play says why, where the screen would be, and shows
// none of the buttons that could not work.
function cannotPlay(why) {
  stats.state = 'failed';
  stats.error = why;
  needsLine.textContent = 'The player cannot start here: ' + why;
  needsLine.hidden = false;
  screenBox.hidden = true;
  panel.hidden = true;
  hintLine.textContent = '';
}

// --- Screen -------------------------------------------------------------

function phases(now) {
  if (still.matches) return { cursorOn: true, blinkOn: true };
  return {
    cursorOn: Math.floor(now / CURSOR_PHASE_MS) % 2 === 0,
    blinkOn: Math.floor(now / BLINK_PHASE_MS) % 2 === 0,
  };
}

// A cell's look as one number: character, attribute, and the phases that change it.
function lookOf(index, phase) {
  const ch = cells[index * 2];
  const attr = cells[index * 2 + 1];
  const blinkOff = (attr & 0x80) !== 0 && !phase.blinkOn && !ICE;
  const row = Math.floor(index / COLUMNS) + 1;
  const column = (index % COLUMNS) + 1;
  const underline = cursor.row === row && cursor.column === column && phase.cursorOn;
  return ch | (attr << 8) | (blinkOff ? 1 << 16 : 0) | (underline ? 1 << 17 : 0);
}

// One cell into the frame. The glyph source and the colours are the seams a
// second font or palette slots into.
function paintCell(index, look) {
  const ch = look & 0xff;
  const attr = (look >> 8) & 0xff;
  const fg = palette[attr & 15];
  const bg = palette[(attr >> 4) & (ICE ? 15 : 7)];
  const hidden = (look & (1 << 16)) !== 0;
  const underline = (look & (1 << 17)) !== 0;
  const left = (index % COLUMNS) * CELL_WIDTH;
  const top = Math.floor(index / COLUMNS) * CELL_HEIGHT;
  for (let y = 0; y < CELL_HEIGHT; ++y) {
    const line = underline && y >= CURSOR_FIRST_LINE && y <= CURSOR_LAST_LINE;
    let at = (top + y) * SCREEN_WIDTH + left;
    const glyphRow = (ch * CELL_HEIGHT + y) * CELL_WIDTH;
    for (let x = 0; x < CELL_WIDTH; ++x, ++at)
      pixels[at] = line || (!hidden && glyphs[glyphRow + x] === 1) ? fg : bg;
  }
}

// Draws the cells whose look changed, and puts only their rectangle on the canvas.
function repaint() {
  const now = performance.now();
  const phase = phases(now);
  let top = ROWS, bottom = -1, left = COLUMNS, right = -1;
  let blinking = false;
  for (let i = 0; i < COLUMNS * ROWS; ++i) {
    const look = lookOf(i, phase);
    if ((cells[i * 2 + 1] & 0x80) !== 0 && !ICE) blinking = true;
    if (look === drawn[i]) continue;
    paintCell(i, look);
    drawn[i] = look;
    stats.cellsDrawn++;
    const row = Math.floor(i / COLUMNS), column = i % COLUMNS;
    top = Math.min(top, row);
    bottom = Math.max(bottom, row);
    left = Math.min(left, column);
    right = Math.max(right, column);
  }
  if (bottom >= 0) {
    context.putImageData(frame, 0, 0, left * CELL_WIDTH, top * CELL_HEIGHT,
                         (right - left + 1) * CELL_WIDTH, (bottom - top + 1) * CELL_HEIGHT);
  }
  // A timer only while something blinks, waking when its look next changes.
  if (blinkTimer) clearTimeout(blinkTimer);
  blinkTimer = 0;
  const step = still.matches ? 0 : cursor.row > 0 ? CURSOR_PHASE_MS : blinking ? BLINK_PHASE_MS : 0;
  if (step) blinkTimer = setTimeout(repaint, step - (now % step) + 1);
  return bottom >= 0;
}

// A row as a screen reader should hear it: without the drawing characters.
function spoken(row) {
  return row.replace(DRAWING, ' ').replace(/\s+/g, ' ').trim();
}

// Tells screen readers what changed since the last announcement. A scroll
// (most changed rows hold what another row held, a fixed number of rows
// away) says the lines that came into view, or "blank"; a change of many
// rows in place (a new screen) or one that only took text away (a return to
// the menu) says the whole screen; a small one the rows it changed.
function announce() {
  announceTimer = 0;
  const rows = screenText.split('\n').map(spoken);
  description.textContent = rows.filter((r) => r).join('\n');
  const before = announced;
  announced = rows;
  const changed = [];
  for (let i = 0; i < rows.length; ++i) if (rows[i] !== before[i]) changed.push(i);
  if (!changed.length) return;
  let shift = 0, moved = 0;
  for (let k = 1 - ROWS; k < ROWS; ++k) {
    if (!k) continue;
    let count = 0;
    for (const i of changed) if (rows[i] && rows[i] === before[i + k]) ++count;
    if (count > moved) [shift, moved] = [k, count];
  }
  let words;
  if (moved >= 2 && moved * 2 >= changed.length) {
    words = changed.filter((i) => rows[i] && rows[i] !== before[i + shift]).map((i) => rows[i]);
    if (!words.length) words = ['blank'];
  } else if (changed.length > ROWS / 4 || changed.every((i) => !rows[i])) {
    // Much is new, or what was printed went away and the screen beneath
    // (the menu) is back: it is heard whole.
    words = rows.filter((r) => r);
  } else {
    words = changed.map((i) => rows[i]).filter((r) => r);
  }
  if (!words.length) return;
  announcer.textContent = words.join('\n');
  stats.announcements++;
}

// The room the screen has, in CSS pixels, with the panel below it or beside it.
function room(beside) {
  stage.classList.toggle('beside', beside);
  const view = document.documentElement;
  const style = window.getComputedStyle(stage);
  const gap = parseFloat(style.columnGap) || 0;
  const padding = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
  const border = screenBox.offsetWidth - screenBox.clientWidth;
  const panelShown = !panel.hidden;
  const width = view.clientWidth - padding - border -
                (beside && panelShown ? panel.offsetWidth + gap : 0);
  const height = view.clientHeight - padding - border -
                 (!beside && panelShown ? panel.offsetHeight + gap : 0);
  return Math.max(0, Math.min(width / SCREEN_WIDTH, height / SHOWN_HEIGHT));
}

// The screen's size and place. The room is the layout viewport's, so a
// pinch zoom enlarges the screen on the glass; the panel goes beside the
// screen where that gives it much more room (a phone held sideways). Each
// screen pixel is a whole number of device pixels where that fills the room
// well, else the screen is scaled to the room by nearest neighbour, so no
// colour the screen does not hold is drawn; smoothly only below one device
// pixel a screen pixel. The rows below the screen keep their heights
// whatever they hold, so nothing moves as they fill and empty.
function fit() {
  const below = room(false);
  const beside = room(true);
  const sideways = beside > below * BESIDE_GAIN;
  const scale = room(sideways);
  const ratio = window.devicePixelRatio || 1;
  const device = scale * ratio;
  const whole = Math.floor(device);
  let width, height;
  if (whole >= 1 && whole >= device * WHOLE_FILL) {
    width = SCREEN_WIDTH * whole;
    height = Math.round(SHOWN_HEIGHT * whole);
  } else {
    width = Math.max(1, Math.floor(SCREEN_WIDTH * device));
    height = Math.max(1, Math.floor(SHOWN_HEIGHT * device));
  }
  canvas.style.width = (width / ratio) + 'px';
  canvas.style.height = (height / ratio) + 'px';
  canvas.classList.toggle('smooth', device < 1);
  stats.scale = width / SCREEN_WIDTH;
  stats.beside = sideways;
}

// --- Sound --------------------------------------------------------------

function startAudio() {
  if (audio) return;
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  // Made in a gesture, so it may be resumed later; it rests until a tone comes.
  audio = new Context();
  audio.suspend();
}

function tone(frequency, start, seconds) {
  stats.tones++;
  // No sound before the first gesture, which browsers require.
  if (!audio || audio.state === 'closed') return;
  if (audio.state === 'suspended') {
    audio.resume().then(() => schedule(audio.currentTime));
  } else {
    schedule(audio.currentTime);
  }
  function schedule(now) {
    const begin = Math.max(now, now + (start - performance.now() / 1000));
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    gain.gain.value = SPEAKER_GAIN;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(begin);
    oscillator.stop(begin + seconds);
    stats.played.push({ frequency, seconds });
    const end = (begin - now + seconds) * 1000;
    clearTimeout(audioRest);
    audioRest = setTimeout(() => audio.suspend(), end + AUDIO_REST_MS);
  }
}

// --- The link -----------------------------------------------------------

// Keys in the fragment: letters and digits as themselves, others as "~",
// the number in base 36 and ".".
function keysToFragment(numbers) {
  let text = '';
  for (const n of numbers) {
    const c = n < 128 ? String.fromCharCode(n) : '';
    text += /^[A-Za-z0-9]$/.test(c) ? c : '~' + n.toString(36) + '.';
  }
  return 'keys=' + text;
}

function keysFromFragment(hash) {
  const match = /^#keys=([A-Za-z0-9~.]*)$/.exec(hash);
  if (!match) return null;
  const numbers = [];
  const text = match[1];
  for (let i = 0; i < text.length;) {
    if (text[i] === '~') {
      const end = text.indexOf('.', i);
      if (end < 0) return null;
      const n = parseInt(text.slice(i + 1, end), 36);
      if (!(n > 0 && n < 65536)) return null;
      numbers.push(n);
      i = end + 1;
    } else {
      numbers.push(text.charCodeAt(i++));
    }
  }
  return numbers;
}

// The page's address with the keys so far, kept in the location (so a
// reload resumes) without adding to the history.
function linkHere() {
  const url = new URL(window.location.href);
  url.hash = run && run.pressed.length ? keysToFragment(run.pressed) : '';
  return url.href;
}

function keepPlace() {
  if (!run || run.attract) return;
  try {
    history.replaceState(history.state, '', linkHere());
  } catch (e) {
    // a frame without its own origin may not change its address
  }
}

// --- Keys ---------------------------------------------------------------

function wakeKeyWaiter() {
  if (run && run.waiter && run.keys.length) {
    const waiter = run.waiter;
    run.waiter = null;
    waiter(run.keys.shift());
  }
}

// A key for the player; the status line's message was about the last one.
function pressKey(number) {
  if (stats.state !== 'playing' || !run || run.attract) return;
  statusLine.textContent = '';
  run.keys.push(number);
  run.pressed.push(number);
  keepPlace();
  wakeKeyWaiter();
}

function moduleText(s) {
  const size = run.module.lengthBytesUTF8(s) + 1;
  const at = run.module._malloc(size);
  run.module.stringToUTF8(s, at, size);
  return at;
}

// The player's key table, called directly: ccall would take the call for
// part of the run while the player waits.
function keyNumber(key, code, modifiers) {
  if (!run || !run.module._wadshell_key) return 0;
  const keyAt = moduleText(key), codeAt = moduleText(code);
  try {
    return run.module._wadshell_key(keyAt, codeAt, modifiers);
  } finally {
    run.module._free(keyAt);
    run.module._free(codeAt);
  }
}

function offered(number) {
  return offer.keys.some((k) => k.number === number);
}

function numberOfEvent(event) {
  const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                    (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
  const number = keyNumber(event.key, event.code, modifiers);
  if (!number) return 0;
  // The browser's own keys (reload, full screen, history, find, Tab's move
  // of the focus) stay the browser's unless the current wait names them.
  const browsers = event.ctrlKey || event.altKey || /^F\d+$/.test(event.key) || number === TAB;
  if (browsers && !offered(number)) return 0;
  return number;
}

// The names the API and the on-screen keys give keys, as the browser names them.
const KEY_NAMES = {
  Esc: 'Escape', Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
  PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert', Del: 'Delete', Space: ' ',
};

function pressNamed(name) {
  const label = offer.keys.find((k) => k.label === name || k.label === name.toUpperCase());
  let number = label ? label.number : 0;
  if (!number) number = keyNumber(KEY_NAMES[name] || name, '', 0);
  if (!number) return false;
  pressKey(number);
  return true;
}

function typeText(text) {
  for (const character of text) {
    const number = keyNumber(character, '', 0);
    if (number) pressKey(number);
  }
}

// The first input while the attract tape plays starts a fresh run that
// answers it; true when it was taken so.
function leaveAttract(number) {
  if (!attractTape) return false;
  attractTape = null;
  startRun({ first: number });
  return true;
}

function onKeyDown(event) {
  startAudio();
  if (attractTape && !event.repeat) {
    const number = numberOfEvent(event);
    if (number) {
      event.preventDefault();
      leaveAttract(number);
      return;
    }
  }
  // Between runs the keys are the browser's (Tab reaches the button).
  if (stats.state !== 'playing') return;
  const number = numberOfEvent(event);
  if (!number) return;
  event.preventDefault();
  pressKey(number);
}

// A line typed into the text box. Keys the browser names (Enter, Esc, the
// arrows) come as key presses; text comes as the box's value changes, from
// whatever made them (a key, a composing keyboard's commit, an
// autocorrection, a paste), sent as the difference to what was sent so far:
// erased characters as Backspace, new ones as keys. Composition is sent once
// it ends.
let lineSent = '';

function onLineKeyDown(event) {
  if (event.isComposing || event.key === 'Process' || event.key === 'Unidentified') return;
  if (event.key.length === 1 || event.key === 'Backspace' || stats.state !== 'playing') return;
  const number = numberOfEvent(event);
  if (!number) return;
  event.preventDefault();
  pressKey(number);
  if (number === 13) {
    event.target.value = '';
    lineSent = '';
  }
}

function sendLine(box) {
  const now = [...box.value];
  const sent = [...lineSent];
  let same = 0;
  while (same < now.length && same < sent.length && now[same] === sent[same]) ++same;
  for (let i = same; i < sent.length; ++i) pressKey(8);
  for (const character of now.slice(same)) {
    const number = keyNumber(character, '', 0);
    if (number) pressKey(number);
  }
  lineSent = box.value;
}

function onLineInput(event) {
  if (event.isComposing || event.inputType === 'insertCompositionText') return;
  if (event.inputType === 'insertLineBreak') {
    pressKey(13);
    event.target.value = '';
    lineSent = '';
    return;
  }
  sendLine(event.target);
}

function button(label, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = label;
  b.addEventListener('click', onClick);
  return b;
}

function focusQuietly(element) {
  element.focus({ preventScroll: true });
}

// The on-screen keys of the current wait. A hidden bar is left as it is
// until it is shown. Focus on the bar stays there: on the same key, or the
// first.
function showKeys() {
  keysButton.setAttribute('aria-pressed', keysShown ? 'true' : 'false');
  if (keysBar.hidden && !keysShown) return;
  const focused = keysBar.contains(document.activeElement) ? document.activeElement : null;
  const focusedLabel = focused ? (focused.id === 'line' ? '#line' : focused.textContent) : null;
  const wasHidden = keysBar.hidden;
  keysBar.textContent = '';
  keysBar.hidden = !keysShown;
  if (wasHidden !== keysBar.hidden) fit();
  if (!keysShown) return;
  const shown = offer.kind === 'any' ? [{ label: 'Enter', number: 13 }]
                                      : offer.keys.filter((k) => k.shown);
  if (offer.kind === 'line') {
    const line = document.createElement('input');
    line.id = 'line';
    line.type = 'text';
    line.setAttribute('aria-label', 'Type the line here');
    line.setAttribute('autocomplete', 'off');
    line.setAttribute('autocapitalize', 'off');
    line.setAttribute('spellcheck', 'false');
    line.setAttribute('enterkeyhint', 'enter');
    line.addEventListener('keydown', onLineKeyDown);
    line.addEventListener('input', onLineInput);
    line.addEventListener('compositionend', (event) => sendLine(event.target));
    lineSent = '';
    keysBar.appendChild(line);
  }
  for (const k of shown) keysBar.appendChild(button(k.label, () => pressKey(k.number)));
  if (focusedLabel) {
    const again = [...keysBar.children].find((c) => (c.id === 'line' ? '#line' : c.textContent) ===
                                                   focusedLabel);
    const target = again || keysBar.firstElementChild;
    if (target) focusQuietly(target);
  }
}

function showHint() {
  const tap = touch.matches;
  screenBox.setAttribute('aria-label', document.title + ': the player\'s screen. ' +
                         (tap ? 'Tap the keys below it to play.'
                              : 'Press keys here to play; Shift-Tab leaves.'));
  const inside = screenBox.contains(document.activeElement) ||
                 keysBar.contains(document.activeElement);
  let text;
  let away = false;
  if (attractTape) {
    text = (tap ? 'Tap the screen' : 'Press a key or click the screen') + ' to play.';
  } else if (stats.state === 'ended') {
    text = 'The run has ended: Play again starts it anew.';
  } else if (stats.state !== 'playing') {
    text = '';
  } else if (!engaged) {
    text = (tap ? 'Tap' : 'Click') + ' the screen to play.';
  } else if (document.fullscreenElement && !tap) {
    text = 'Hold Esc, or press Leave full screen, to leave full screen.';
  } else if (!inside && !(tap && keysShown)) {
    text = (tap ? 'Tap' : 'Click') + ' the screen to play: it does not have the keyboard.';
    away = true;
  } else if (tap || keysShown) {
    text = 'Tap the keys below the screen to play.';
  } else {
    text = 'Press the keys the screen names; Shift-Tab leaves the player.';
  }
  hintLine.textContent = text;
  hintLine.classList.toggle('away', away);
  posterButton.hidden = engaged && !attractTape;
}

// The visitor's click or tap on the player: from now on it may take the focus.
function engage() {
  startAudio();
  const first = !engaged;
  engaged = true;
  if (leaveAttract(0) || first) focusQuietly(screenBox);
  showHint();
}

// --- Files for the visitor ----------------------------------------------

// In a frame sandboxed without its own origin the browser drops downloads;
// such a frame's document cannot read its cookies.
function sandboxed() {
  try {
    void document.cookie;
    return false;
  } catch (e) {
    return true;
  }
}

function save(name, data) {
  if (sandboxed()) {
    statusLine.textContent = name + ' cannot be saved: this frame does not allow downloads. ' +
                             'Open the page on its own to save it.';
    return;
  }
  stats.downloads.push(name);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  // A frame that keeps its origin may still forbid downloads, silently.
  if (window.top !== window.self) {
    statusLine.textContent = name + ' is on its way. If nothing arrives, this frame may not ' +
                             'allow downloads: open the page on its own to save it.';
  }
}

// An extracted file (its bytes as the run wrote them) waits for the
// visitor's press of its Save button.
function offerFile(path, data) {
  const name = path.split('/').pop();
  for (const old of savesBox.querySelectorAll('[data-name]'))
    if (old.getAttribute('data-name') === name) old.remove();
  const notice = document.createElement('span');
  notice.setAttribute('data-name', name);
  notice.textContent = name + ' is ready. ';
  notice.appendChild(button('Save ' + name, () => save(name, data)));
  savesBox.appendChild(notice);
}

function copy(text, done) {
  const fallback = () => {
    const box = document.createElement('textarea');
    box.value = text;
    box.setAttribute('aria-hidden', 'true');
    box.className = 'offscreen';
    document.body.appendChild(box);
    box.select();
    const ok = document.execCommand('copy');
    box.remove();
    if (ok) done(); else statusLine.textContent = 'This page may not copy to the clipboard.';
  };
  if (navigator.clipboard && navigator.clipboard.writeText)
    navigator.clipboard.writeText(text).then(done, fallback);
  else
    fallback();
}

// --- A run --------------------------------------------------------------

// What one run's player calls: each run has its own, and one that is no
// longer current is ignored (its instance is left to the collector).
function pageFor(r) {
  const current = () => run === r;
  const replaying = () => r.replaying;
  // The next key when one is queued; a replay ends at the first wait that finds none.
  const queued = () => {
    if (r.keys.length) return r.keys.shift();
    if (r.replaying) replayDone(r);
    return 0;
  };
  return {
    // The player's clock runs ahead of the page's by the time replay and
    // the attract loop's skipped waits would have taken.
    shift: () => r.shift,
    // A queued key without suspending the player (replay runs through its
    // keys this way), else 0.
    keyAtOnce: () => (current() && r.keys.length ? queued() : 0),
    // Whether a sleep is skipped (in replay) and only moves the clock on.
    skipSleep(ms) {
      if (!current() || !replaying()) return false;
      r.shift += ms;
      return true;
    },
    waitKey(timeoutMs) {
      if (!current()) return new Promise(() => {});
      const key = queued();
      if (key) return Promise.resolve(key);
      return new Promise((resolve) => {
        let timer = 0;
        r.waiter = (number) => {
          if (timer) clearTimeout(timer);
          resolve(number);
        };
        if (timeoutMs >= 0) {
          timer = setTimeout(() => {
            r.waiter = null;
            resolve(0);
          }, timeoutMs);
        }
      });
    },
    sleep(ms) {
      if (!current()) return new Promise(() => {});
      if (replaying()) {
        r.shift += ms;
        return Promise.resolve();
      }
      return new Promise((resolve) => setTimeout(resolve, ms));
    },
    draw(bytes, text, cursorRow, cursorColumn) {
      if (!current()) return;
      cells.set(bytes);
      cursor = { row: cursorRow, column: cursorColumn };
      stats.cursor = cursor;
      screenText = text;
      stats.frames++;
      if (!replaying()) showFrame();
    },
    palette(bytes) {
      palette = [];
      const word = new Uint8Array(4);
      const view = new Uint32Array(word.buffer);
      for (let i = 0; i < 16; ++i) {
        word.set([bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2], 255]);
        palette.push(view[0]);
      }
    },
    offer(text) {
      if (!current()) return;
      const lines = text.split('\n');
      offer = stats.offer = { kind: lines[0], keys: [] };
      for (const line of lines.slice(1)) {
        const [label, number, shown] = line.split('\t');
        offer.keys.push({ label, number: Number(number), shown: shown === '1' });
      }
      if (!replaying()) showKeys();
    },
    tone(frequency, start, seconds) {
      if (current() && !replaying() && !r.attract) tone(frequency, start, seconds);
    },
    status(text) {
      if (current()) statusLine.textContent = text;
    },
    deliver(path, data) {
      if (current() && !r.attract) offerFile(path, data);
    },
  };
}

// The frame as the player left it, on the canvas and in the screen's text.
function showFrame() {
  repaint();
  if (textCopy.textContent !== screenText) {
    textCopy.textContent = screenText;
    // The first screen is the page's description, not news.
    if (!announced) {
      announced = screenText.split('\n').map(spoken);
      description.textContent = announced.filter((r) => r).join('\n');
    } else if (!announceTimer) {
      announceTimer = setTimeout(announce, ANNOUNCE_MS);
    }
    emit('screen', { text: screenText });
  }
  stats.lastFrameAt = performance.now();
  if (!stats.firstFrameAt) stats.firstFrameAt = stats.lastFrameAt;
  if (run && run.until && screenText.includes(run.until.text)) run.until.go();
}

function replayDone(r) {
  r.replaying = false;
  stats.replayMs = performance.now() - r.began;
  showFrame();
  showKeys();
}

// Starts a run in an instance of its own. `replay`: keys it takes at once,
// headless; `first`: a key it answers as soon as it waits; `attract`: the
// run plays the attract tape and takes no visitor's keys.
function startRun({ replay = [], first = 0, attract = false } = {}) {
  const r = {
    keys: [...replay], pressed: [...replay], replaying: replay.length > 0, waiter: null, shift: 0,
    attract, began: performance.now(), module: null,
  };
  if (first) {
    r.keys.push(first);
    r.pressed.push(first);
  }
  run = r;
  stats.runs = ++runs;
  stats.attracting = attract;
  statusLine.textContent = '';
  savesBox.textContent = '';
  againButton.hidden = true;
  stats.state = 'playing';
  // A top-level page (or one clicked) gives the screen the keyboard, so a
  // kiosk's first key reaches the attract loop too.
  if (engaged && document.activeElement !== screenBox && !keysBar.contains(document.activeElement))
    focusQuietly(screenBox);
  showHint();
  keepPlace();
  const module = r.module = {
    page: pageFor(r),
    noInitialRun: true,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => cannotPlay('WebAssembly may not run here (' + what + ').'),
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled))
          .catch((error) => cannotPlay('WebAssembly may not run here (' + error.message + ').'));
      return {};
    },
    onRuntimeInitialized() {
      if (run !== r) return;
      // The run gets the archive alone, in a file system of its own in memory.
      const archiveAt = module._malloc(archive.length);
      module.HEAPU8.set(archive, archiveAt);
      module.ccall('wadshell_play', 'number', ['number', 'number'], [archiveAt, archive.length],
                   { async: true })
          .finally(() => module._free(archiveAt))
          .then((errorlevel) => runEnded(r, errorlevel))
          .catch((error) => {
            if (run !== r) return;
            stats.state = 'failed';
            stats.error = String(error && error.message || error);
            statusLine.textContent = 'The player stopped: ' + stats.error;
            againButton.hidden = false;
            showHint();
          });
    },
  };
  startPlayer(module);
  emit('start', {});
  if (attract) playTape(r, attractSteps);
}

function runEnded(r, errorlevel) {
  if (run !== r) return;
  if (r.replaying) replayDone(r);
  if (r.attract) {
    setTimeout(() => {
      if (run === r && attractTape) startRun({ attract: true });
    }, ATTRACT_REST_MS);
    return;
  }
  stats.state = 'ended';
  stats.errorlevel = errorlevel;
  offer = stats.offer = { kind: 'keys', keys: [] };
  showKeys();
  againButton.hidden = false;
  showHint();
  if (errorlevel) emit('errorlevel', { errorlevel });
  emit('end', { errorlevel });
}

// A fresh run from the start, its place in the link forgotten.
function startFresh() {
  attractTape = null;
  startRun();
  showHint();
}

// The attract tape, step by step in real time, into its run: keys, waits,
// and waits until the screen shows a text (or the time is up).
let attractSteps = [];
function playTape(r, steps) {
  let at = 0;
  const next = () => {
    r.until = null;
    if (run !== r) return;
    while (at < steps.length && typeof steps[at] === 'number') {
      r.keys.push(steps[at++]);
      wakeKeyWaiter();
    }
    if (at >= steps.length) return;
    const step = steps[at++];
    if (step.until !== undefined) {
      const timer = setTimeout(next, step.within);
      r.until = { text: step.until, go: () => { clearTimeout(timer); next(); } };
      if (screenText.includes(step.until)) r.until.go();
    } else {
      setTimeout(next, step.wait);
    }
  };
  next();
}

// --- Messages from the page around this one -----------------------------

function onMessage(event) {
  const data = event.data;
  if (!data || typeof data !== 'object' || typeof data.wadshell !== 'string') return;
  switch (data.wadshell) {
    case 'listen':
      if (event.source && !messageListeners.some((l) => l.source === event.source)) {
        messageListeners.push({ source: event.source, origin: event.origin === 'null' ? '*' : event.origin });
      }
      if (event.source) event.source.postMessage({ wadshell: 'ready', state: stats.state, text: screenText },
                                event.origin === 'null' ? '*' : event.origin);
      break;
    case 'start':
      if (archive) startFresh();
      break;
    case 'press':
      pressNamed(String(data.key));
      break;
    case 'type':
      typeText(String(data.text));
      break;
  }
}

// --- Start --------------------------------------------------------------

function start() {
  // The page shows the screen and its buttons only once its script runs, so
  // a page whose script or style is blocked shows no button that cannot work.
  needsLine.hidden = true;
  screenBox.hidden = false;
  panel.hidden = false;
  if (typeof WebAssembly !== 'object' || typeof DecompressionStream !== 'function') {
    cannotPlay('this browser lacks WebAssembly or DecompressionStream, which the player needs.');
    return;
  }
  if (window.location.protocol === 'file:' && $('player').getAttribute('data-src')) {
    cannotPlay('this page loads its parts from the files beside it, which a browser does not ' +
               'do for a page opened from the disk: serve it over HTTP.');
    return;
  }
  screenBox.addEventListener('keydown', onKeyDown);
  screenBox.addEventListener('pointerdown', engage);
  // Only the visitor moves the focus to the screen before it is engaged.
  screenBox.addEventListener('focus', () => {
    if (!engaged) engage();
  });
  keysBar.addEventListener('pointerdown', startAudio);
  // Focus moving between the screen and its keys is no leaving.
  document.addEventListener('focusin', showHint);
  document.addEventListener('focusout', () => setTimeout(showHint, 0));
  touch.addEventListener('change', showHint);
  still.addEventListener('change', () => {
    drawn.fill(-1);
    if (glyphs) repaint();
  });
  againButton.addEventListener('click', startFresh);
  keysButton.addEventListener('click', () => {
    keysShown = !keysShown;
    showKeys();
    showHint();
  });
  if (document.fullscreenEnabled) {
    fullButton.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else stage.requestFullscreen().then(() => focusQuietly(screenBox), () => {});
    });
    document.addEventListener('fullscreenchange', () => {
      const on = document.fullscreenElement !== null;
      fullButton.textContent = on ? 'Leave full screen' : 'Full screen';
      // Esc is the shell's key: in full screen the page asks for it, where
      // the browser lets a page, and holding Esc still leaves.
      const lock = navigator.keyboard;
      if (on && lock && lock.lock) lock.lock(['Escape']).catch(() => {});
      if (!on && lock && lock.unlock) lock.unlock();
      fit();
      showHint();
    });
  } else {
    fullButton.hidden = true;
  }
  $('copy').addEventListener('click', () => copy(screenText, () => {
    statusLine.textContent = 'The screen\'s text is copied.';
  }));
  $('link').addEventListener('click', () => copy(linkHere(), () => {
    statusLine.textContent = 'The link to this screen is copied.';
  }));
  const download = $('download');
  download.disabled = true;
  download.addEventListener('click', () => {
    if (archive) save(ARCHIVE_NAME, archive);
  });
  window.addEventListener('resize', fit);
  window.addEventListener('message', onMessage);
  showKeys();
  fit();
  showHint();

  const replay = keysFromFragment(window.location.hash);
  const tape = replay ? null : readAttractTape();
  const atlasReady = loadAtlas();
  const compiledReady = compilePlayer();
  const archiveReady = payload('archive').then((body) => bytesOf(new Response(body)));
  Promise.all([atlasReady, compiledReady, archiveReady]).then(([bits, module, bytes]) => {
    glyphs = bits;
    compiled = module;
    archive = bytes;
    download.disabled = false;
    if (tape) {
      attractTape = attractSteps = tape;
      startRun({ attract: true });
    } else {
      startRun({ replay: replay || [] });
    }
  }, (error) => cannotPlay(error.message));
}

start();
