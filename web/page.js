// The page side of the browser player: draws the frames the player hands
// over on the canvas from the glyph atlas, turns key presses and taps on the
// on-screen keys into PC keys, plays tones, offers extracted files for
// saving, shows program lines in the status line, keeps the screen's text
// for screen readers (announcing only the rows that changed), fits the
// screen to the visible part of the window in whole device pixels, and
// starts a run again when asked.
//
// The build puts this script and the player's glue into one function, so
// none of their names is global; the glue is the function startPlayer,
// called once the player's WebAssembly is at hand. The player runs only
// while the page calls into it or a wait of its ends; between those the
// page is idle and only the blink timer (while something blinks) runs.

const COLUMNS = 80;
const ROWS = 25;
const CELL_WIDTH = 8;
const CELL_HEIGHT = 16;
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
// Screen readers hear the rows that changed at most this often, so a fast
// repaint (a counter, a scroll) is read once it settles.
const ANNOUNCE_MS = 400;
// Box-drawing, block and shade characters draw, they do not say anything.
const DRAWING = /[\u2500-\u259f\u25a0\u25ac\u25b2\u25ba\u25bc\u25c4\u25cb\u25d8\u25d9]/g;
const ARCHIVE_NAME = 'ZOK_P1.WAD';

const $ = (id) => document.getElementById(id);
const stage = $('stage');
const screenBox = $('screen');
const canvas = $('canvas');
const context = canvas.getContext('2d', { alpha: false });
const textCopy = $('text');
const announcer = $('announce');
const statusLine = $('status');
const hintLine = $('hint');
const needsLine = $('needs');
const keysBar = $('keys');
const keysButton = $('keys-button');
const fullButton = $('full');
const savesBox = $('saves');
const againButton = $('again');

const frame = context.createImageData(COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT);
// The frame's pixels as one 32-bit word each, in the machine's byte order.
const pixels = new Uint32Array(frame.data.buffer);
const cells = new Uint8Array(COLUMNS * ROWS * 2);
// What each cell shows on the canvas: -1 when it must be drawn again.
const drawn = new Int32Array(COLUMNS * ROWS).fill(-1);
const touch = window.matchMedia('(pointer: coarse)');
const still = window.matchMedia('(prefers-reduced-motion: reduce)');
let glyphs = null;  // 256 glyphs of 8 x 16 bits, one byte a pixel
let palette = null; // 16 colours as pixel words
let cursor = { row: 0, column: 0 };
let screenText = '';
let announced = [];  // the rows as last announced
let announceTimer = 0;
let blinkTimer = 0;
let audio = null;
let audioRest = 0;
let runs = 0;
let archive = null;
let keysShown = touch.matches;
// What the current wait accepts: its kind and keys (label, number, shown).
let offer = { kind: 'any', keys: [] };

const keys = [];
let keyWaiter = null;

// What tests and measurements read; nothing in the page depends on it.
const stats = window.wadshell = {
  state: 'loading', frames: 0, cellsDrawn: 0, firstFrameAt: 0, lastFrameAt: 0, runs: 0,
  downloads: [], tones: 0, played: [], error: '', offer, announcements: 0,
  // The screen's 4000 bytes of character and attribute pairs, as last drawn.
  cells: () => Array.from(cells),
};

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
      const left = (code % ATLAS_COLUMNS) * CELL_WIDTH;
      const top = Math.floor(code / ATLAS_COLUMNS) * CELL_HEIGHT;
      for (let y = 0; y < CELL_HEIGHT; ++y)
        for (let x = 0; x < CELL_WIDTH; ++x) {
          const at = ((top + y) * image.width + left + x) * 4;
          bits[(code * CELL_HEIGHT + y) * CELL_WIDTH + x] = pixels[at] > 127 ? 1 : 0;
        }
    }
    return bits;
  });
}

// A page that cannot play says why, where the screen would be.
function cannotPlay(why) {
  stats.state = 'failed';
  stats.error = why;
  needsLine.textContent = 'The player cannot start here: ' + why;
  needsLine.hidden = false;
  screenBox.hidden = true;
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
  const blinkOff = (attr & 0x80) !== 0 && !phase.blinkOn;
  const row = Math.floor(index / COLUMNS) + 1;
  const column = (index % COLUMNS) + 1;
  const underline = cursor.row === row && cursor.column === column && phase.cursorOn;
  return ch | (attr << 8) | (blinkOff ? 1 << 16 : 0) | (underline ? 1 << 17 : 0);
}

function paintCell(index, look) {
  const ch = look & 0xff;
  const attr = (look >> 8) & 0xff;
  const fg = palette[attr & 15];
  const bg = palette[(attr >> 4) & 7];
  const hidden = (look & (1 << 16)) !== 0;
  const underline = (look & (1 << 17)) !== 0;
  const left = (index % COLUMNS) * CELL_WIDTH;
  const top = Math.floor(index / COLUMNS) * CELL_HEIGHT;
  const stride = COLUMNS * CELL_WIDTH;
  for (let y = 0; y < CELL_HEIGHT; ++y) {
    const line = underline && y >= CURSOR_FIRST_LINE && y <= CURSOR_LAST_LINE;
    let at = (top + y) * stride + left;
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
    if ((cells[i * 2 + 1] & 0x80) !== 0) blinking = true;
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

// Announces the rows that changed since the last announcement.
function announce() {
  announceTimer = 0;
  const rows = screenText.split('\n');
  const changed = [];
  for (let i = 0; i < rows.length; ++i) {
    if (rows[i] === announced[i]) continue;
    const words = spoken(rows[i]);
    if (words) changed.push(words);
  }
  announced = rows;
  if (!changed.length) return;
  announcer.textContent = changed.join('\n');
  stats.announcements++;
}

// The screen's size: the largest whole number of device pixels per screen
// pixel that fits the visible part of the window beside the rest of the
// page, for even strokes; or the screen scaled smoothly to the room, where not
// even one fits, or where only one does and it would leave more than a
// quarter of the room unused (a phone's 1.8 drawn at 1 is too small to read).
function fit() {
  const width = COLUMNS * CELL_WIDTH, height = ROWS * CELL_HEIGHT;
  const view = window.visualViewport;
  const viewWidth = view ? view.width : document.documentElement.clientWidth;
  const viewHeight = view ? view.height : window.innerHeight;
  const style = window.getComputedStyle(stage);
  const gap = parseFloat(style.rowGap) || 0;
  const padding = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
  const border = screenBox.offsetWidth - screenBox.clientWidth;
  let rest = padding;
  for (const child of stage.children) {
    if (child === screenBox || child.hidden || child.offsetParent === null) continue;
    if (window.getComputedStyle(child).position === 'absolute') continue;
    rest += child.offsetHeight + gap;
  }
  const roomWidth = viewWidth - padding - border;
  // The rest of the page goes below the screen when both do not fit.
  let roomHeight = viewHeight - rest - border;
  if (roomHeight < (viewHeight - padding - border) * 0.6) roomHeight = viewHeight - padding - border;
  const ratio = window.devicePixelRatio || 1;
  const room = Math.min(roomWidth * ratio / width, roomHeight * ratio / height);
  const whole = Math.floor(room);
  const sharp = whole >= 2 || (whole === 1 && room * 0.75 <= 1);
  const scale = sharp ? whole : Math.max(room, 0.1);
  canvas.style.width = (width * scale / ratio) + 'px';
  canvas.style.height = (height * scale / ratio) + 'px';
  canvas.classList.toggle('smooth', !sharp);
  stats.scale = scale;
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

// --- Keys ---------------------------------------------------------------

function wakeKeyWaiter() {
  if (keyWaiter && keys.length) {
    const waiter = keyWaiter;
    keyWaiter = null;
    waiter(keys.shift());
  }
}

// A key for the player; the status line's message was about the last one.
function pressKey(number) {
  if (stats.state !== 'playing') return;
  statusLine.textContent = '';
  keys.push(number);
  wakeKeyWaiter();
}

// The player's key table, called directly: ccall would take the call for
// part of the run while the player waits.
function keyNumber(key, code, modifiers) {
  const text = (s) => {
    const size = Module.lengthBytesUTF8(s) + 1;
    const at = Module._malloc(size);
    Module.stringToUTF8(s, at, size);
    return at;
  };
  const keyAt = text(key), codeAt = text(code);
  try {
    return Module._wadshell_key(keyAt, codeAt, modifiers);
  } finally {
    Module._free(keyAt);
    Module._free(codeAt);
  }
}

function numberOfEvent(event) {
  const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                    (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
  const number = keyNumber(event.key, event.code, modifiers);
  if (!number) return 0;
  // The browser's own keys (reload, full screen, history, find...) stay the
  // browser's unless the current wait names them.
  const browsers = event.ctrlKey || event.altKey || /^F\d+$/.test(event.key);
  if (browsers && !offer.keys.some((k) => k.number === number)) return 0;
  return number;
}

function onKeyDown(event) {
  startAudio();
  // Between runs the keys are the browser's (Tab reaches the button).
  if (stats.state !== 'playing') return;
  const number = numberOfEvent(event);
  if (!number) return;
  event.preventDefault();
  pressKey(number);
}

// A line typed into the text box: keys that the browser names come as key
// presses, characters (a phone's keyboard gives only those) as input.
function onLineKeyDown(event) {
  if (event.key.length === 1 || stats.state !== 'playing') return;
  const number = numberOfEvent(event);
  if (!number) return;
  event.preventDefault();
  pressKey(number);
}

function onLineInput(event) {
  const box = event.target;
  if (event.inputType === 'deleteContentBackward') {
    pressKey(8);
  } else if (event.inputType === 'insertLineBreak') {
    pressKey(13);
  } else {
    for (const character of box.value) {
      const number = keyNumber(character, '', 0);
      if (number) pressKey(number);
    }
  }
  box.value = '';
}

function button(label, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = label;
  b.addEventListener('click', onClick);
  return b;
}

// The on-screen keys of the current wait. A hidden bar is left as it is
// (and the layout with it) until it is shown.
function showKeys() {
  keysButton.setAttribute('aria-pressed', keysShown ? 'true' : 'false');
  if (keysBar.hidden && !keysShown) return;
  keysBar.textContent = '';
  keysBar.hidden = !keysShown;
  if (!keysShown) {
    fit();
    return;
  }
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
    keysBar.appendChild(line);
  }
  for (const k of shown) keysBar.appendChild(button(k.label, () => pressKey(k.number)));
  fit();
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
  if (stats.state === 'ended') {
    text = 'The run has ended: Play again starts it anew.';
  } else if (stats.state !== 'playing') {
    text = '';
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
  fit();
}

function copyText() {
  const done = () => { statusLine.textContent = 'The screen\'s text is copied.'; };
  const fallback = () => {
    const box = document.createElement('textarea');
    box.value = screenText;
    box.setAttribute('aria-hidden', 'true');
    box.className = 'offscreen';
    document.body.appendChild(box);
    box.select();
    const ok = document.execCommand('copy');
    box.remove();
    if (ok) done(); else statusLine.textContent = 'This page may not copy to the clipboard.';
  };
  if (navigator.clipboard && navigator.clipboard.writeText)
    navigator.clipboard.writeText(screenText).then(done, fallback);
  else
    fallback();
}

// --- What the player calls ----------------------------------------------

const page = {
  waitKey(timeoutMs) {
    if (keys.length) return Promise.resolve(keys.shift());
    return new Promise((resolve) => {
      let timer = 0;
      keyWaiter = (number) => {
        if (timer) clearTimeout(timer);
        resolve(number);
      };
      if (timeoutMs >= 0) {
        timer = setTimeout(() => {
          keyWaiter = null;
          resolve(0);
        }, timeoutMs);
      }
    });
  },
  sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  },
  draw(bytes, text, cursorRow, cursorColumn) {
    cells.set(bytes);
    cursor = { row: cursorRow, column: cursorColumn };
    stats.cursor = cursor;
    repaint();
    if (screenText !== text) {
      screenText = text;
      textCopy.textContent = text;
      if (!announceTimer) announceTimer = setTimeout(announce, ANNOUNCE_MS);
    }
    stats.frames++;
    stats.lastFrameAt = performance.now();
    // The page is laid out once the screen has something to show.
    if (!stats.firstFrameAt) {
      stats.firstFrameAt = stats.lastFrameAt;
      fit();
    }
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
    const lines = text.split('\n');
    offer = stats.offer = { kind: lines[0], keys: [] };
    for (const line of lines.slice(1)) {
      const [label, number, shown] = line.split('\t');
      offer.keys.push({ label, number: Number(number), shown: shown === '1' });
    }
    showKeys();
  },
  tone,
  status(text) {
    statusLine.textContent = text;
  },
  deliver: offerFile,
};

function play() {
  ++runs;
  // Each run gets the archive alone, in a file system of its own in memory.
  const archiveAt = Module._malloc(archive.length);
  Module.HEAPU8.set(archive, archiveAt);
  keys.length = 0;
  statusLine.textContent = '';
  savesBox.textContent = '';
  againButton.hidden = true;
  stats.state = 'playing';
  stats.runs = runs;
  screenBox.focus();
  showHint();
  Module.ccall('wadshell_play', 'number', ['number', 'number'], [archiveAt, archive.length],
               { async: true })
      .finally(() => Module._free(archiveAt))
      .then(() => {
        stats.state = 'ended';
        offer = stats.offer = { kind: 'keys', keys: [] };
        showKeys();
        againButton.hidden = false;
        showHint();
      })
      .catch((error) => {
        stats.state = 'failed';
        stats.error = String(error && error.message || error);
        statusLine.textContent = 'The player stopped: ' + stats.error;
        againButton.hidden = false;
        showHint();
      });
}

var Module = {
  page,
  noInitialRun: true,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onAbort: (what) => cannotPlay('WebAssembly may not run here (' + what + ').'),
};

function start() {
  needsLine.hidden = true;
  if (typeof WebAssembly !== 'object' || typeof DecompressionStream !== 'function') {
    cannotPlay('this browser lacks WebAssembly or DecompressionStream, which the player needs.');
    return;
  }
  screenBox.addEventListener('keydown', onKeyDown);
  screenBox.addEventListener('pointerdown', () => {
    startAudio();
    screenBox.focus();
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
  againButton.addEventListener('click', play);
  keysButton.addEventListener('click', () => {
    keysShown = !keysShown;
    showKeys();
    showHint();
  });
  if (document.fullscreenEnabled) {
    fullButton.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else stage.requestFullscreen().then(() => screenBox.focus(), () => {});
    });
    document.addEventListener('fullscreenchange', () => {
      fullButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
      fit();
    });
  } else {
    fullButton.hidden = true;
  }
  $('copy').addEventListener('click', copyText);
  $('download').addEventListener('click', () => save(ARCHIVE_NAME, archive));
  window.addEventListener('resize', fit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
  showKeys();
  showHint();

  const atlasReady = loadAtlas();
  const compiled = compilePlayer();
  const archiveReady = payload('archive').then((body) => bytesOf(new Response(body)));
  Module.instantiateWasm = (imports, done) => {
    compiled.then((module) => WebAssembly.instantiate(module, imports)
        .then((instance) => done(instance, module)))
        .catch((error) => cannotPlay('WebAssembly may not run here (' + error.message + ').'));
    return {};
  };
  Module.onRuntimeInitialized = () => {
    Promise.all([atlasReady, archiveReady]).then(([bits, bytes]) => {
      glyphs = bits;
      archive = bytes;
      play();
    }, (error) => cannotPlay(error.message));
  };
  startPlayer(Module);
}

start();
