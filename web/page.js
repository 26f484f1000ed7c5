// The page side of the browser player: draws the frames the player hands
// over on the canvas from the glyph atlas, turns key presses into PC keys
// through the player's own key table, plays tones, offers extracted files
// as downloads, shows program lines in the status line, keeps the text copy
// of the screen for screen readers, and starts a run again when asked.
//
// The player runs only while the page calls into it or a wait of its ends;
// between those the page is idle and only the blink timer (while something
// blinks) runs.
'use strict';

(function () {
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

  const screenBox = document.getElementById('screen');
  const canvas = document.getElementById('canvas');
  const context = canvas.getContext('2d', { alpha: false });
  const textCopy = document.getElementById('text');
  const statusLine = document.getElementById('status');
  const focusLine = document.getElementById('focus');
  const againButton = document.getElementById('again');

  const frame = context.createImageData(COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT);
  const cells = new Uint8Array(COLUMNS * ROWS * 2);
  // What each cell shows on the canvas: -1 when it must be drawn again.
  const drawn = new Int32Array(COLUMNS * ROWS).fill(-1);
  let glyphs = null;  // 256 glyphs of 8 x 16 bits, one byte a pixel
  let palette = null; // 16 colours as [r, g, b]
  let cursor = { row: 0, column: 0 };
  let blinkTimer = 0;
  let audio = null;
  let audioRest = 0;
  let runs = 0;

  const keys = [];
  let keyWaiter = null;

  // What tests and measurements read; nothing in the page depends on it.
  const stats = window.wadshell = {
    state: 'loading', frames: 0, cellsDrawn: 0, firstFrameAt: 0, lastFrameAt: 0, runs: 0,
    downloads: [], tones: 0, played: [], error: '',
    // The screen's 4000 bytes of character and attribute pairs, as last drawn.
    cells: () => Array.from(cells),
  };

  function decodeBase64(text) {
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function loadAtlas() {
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        const scratch = document.createElement('canvas');
        scratch.width = image.width;
        scratch.height = image.height;
        const c = scratch.getContext('2d');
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
        resolve(bits);
      };
      image.onerror = () => reject(new Error('the glyph atlas cannot be read'));
      image.src = 'data:image/png;base64,' + document.getElementById('atlas').textContent.trim();
    });
  }

  // --- Screen -----------------------------------------------------------

  function phases(now) {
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
    const data = frame.data;
    const stride = COLUMNS * CELL_WIDTH * 4;
    for (let y = 0; y < CELL_HEIGHT; ++y) {
      const line = underline && y >= CURSOR_FIRST_LINE && y <= CURSOR_LAST_LINE;
      let at = (top + y) * stride + left * 4;
      const glyphRow = (ch * CELL_HEIGHT + y) * CELL_WIDTH;
      for (let x = 0; x < CELL_WIDTH; ++x, at += 4) {
        const on = line || (!hidden && glyphs[glyphRow + x] === 1);
        const colour = on ? fg : bg;
        data[at] = colour[0];
        data[at + 1] = colour[1];
        data[at + 2] = colour[2];
        data[at + 3] = 255;
      }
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
    const step = cursor.row > 0 ? CURSOR_PHASE_MS : blinking ? BLINK_PHASE_MS : 0;
    if (step) blinkTimer = setTimeout(repaint, step - (now % step) + 1);
    return bottom >= 0;
  }

  function fit() {
    const width = COLUMNS * CELL_WIDTH, height = ROWS * CELL_HEIGHT;
    const room = Math.min((window.innerWidth - 16) / width,
                          (window.innerHeight - 64) / height);
    // Whole multiples keep every pixel the same size; below 1 the screen shrinks to fit.
    const scale = room >= 1 ? Math.floor(room) : Math.max(room, 0.25);
    canvas.style.width = Math.round(width * scale) + 'px';
    canvas.style.height = Math.round(height * scale) + 'px';
  }

  // --- Sound ------------------------------------------------------------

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

  // --- Keys -------------------------------------------------------------

  function wakeKeyWaiter() {
    if (keyWaiter && keys.length) {
      const waiter = keyWaiter;
      keyWaiter = null;
      waiter(keys.shift());
    }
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

  function onKeyDown(event) {
    startAudio();
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                      (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
    // Between runs the keys are the browser's (Tab reaches the button).
    if (stats.state !== 'playing') return;
    const number = keyNumber(event.key, event.code, modifiers);
    if (!number) return;
    event.preventDefault();
    keys.push(number);
    wakeKeyWaiter();
  }

  function showFocus() {
    const away = document.activeElement !== screenBox && stats.state === 'playing';
    focusLine.textContent = away ? 'Click the screen to play: it does not have the keyboard.' : '';
  }

  // --- What the player calls --------------------------------------------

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
      if (textCopy.textContent !== text) textCopy.textContent = text;
      stats.frames++;
      stats.lastFrameAt = performance.now();
      if (!stats.firstFrameAt) stats.firstFrameAt = stats.lastFrameAt;
    },
    palette(bytes) {
      palette = [];
      for (let i = 0; i < 16; ++i) palette.push([bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]]);
    },
    tone,
    status(text) {
      statusLine.textContent = text;
    },
    deliver(name) {
      const data = Module.FS.readFile(name);
      const shownName = name.split('/').pop();
      stats.downloads.push(shownName);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
      link.download = shownName;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    },
  };

  function play() {
    const folder = '/run' + ++runs;
    Module.FS.mkdir(folder);
    Module.FS.writeFile(folder + '/ZOK_P1.WAD', archive);
    Module.FS.chdir(folder);
    keys.length = 0;
    statusLine.textContent = '';
    againButton.hidden = true;
    stats.state = 'playing';
    stats.runs = runs;
    screenBox.focus();
    Module.ccall('wadshell_play', 'number', [], [], { async: true })
        .then(() => {
          stats.state = 'ended';
          againButton.hidden = false;
          showFocus();
        })
        .catch((error) => {
          stats.state = 'failed';
          stats.error = String(error && error.message || error);
          statusLine.textContent = 'The player stopped: ' + stats.error;
          againButton.hidden = false;
          showFocus();
        });
  }

  const archive = decodeBase64(document.getElementById('archive').textContent);
  const atlasReady = loadAtlas();

  window.Module = {
    page,
    noInitialRun: true,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onRuntimeInitialized() {
      atlasReady.then((bits) => {
        glyphs = bits;
        play();
      }, (error) => {
        stats.state = 'failed';
        statusLine.textContent = 'The player cannot start: ' + error.message;
      });
    },
  };

  screenBox.addEventListener('keydown', onKeyDown);
  screenBox.addEventListener('pointerdown', () => {
    startAudio();
    screenBox.focus();
  });
  screenBox.addEventListener('focus', showFocus);
  screenBox.addEventListener('blur', showFocus);
  againButton.addEventListener('click', play);
  window.addEventListener('resize', fit);
  fit();
  showFocus();
})();
