// The browser player in Debian's Chromium: the demo's page opened from the
// disk and played through with a keyboard and, on a phone, by taps alone;
// its size, sharpness, screen-reader text and accessibility; a page made by
// wadpack web from a fixture archive, in one file and in its separate form
// under a strict content security policy, and in a sandboxed frame. Run by
// CTest with the paths in the environment:
//   DEMO_PAGE     the demo's page      DEMO_DIR     the demo's sources
//   WADPACK       wadpack              MAKE_FIXTURE the fixture writer
//   CHROMIUM      the browser (else chromium on PATH)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

import { chromiumPath, launchOptions } from './browser.mjs';
import { tapeSteps } from './tape_steps.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const here = path.dirname(fileURLToPath(import.meta.url));
const axeSource = fs.readFileSync(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
const demoUrl = () => pathToFileURL(env('DEMO_PAGE')).href;
const STRICT_POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

let browser;
before(async () => {
  browser = await chromium.launch(launchOptions(chromiumPath()));
});
after(async () => {
  await browser?.close();
});

// A page with its console watched: every error it logs fails the test.
async function open(url, options = {}) {
  const context = await browser.newContext({ viewport: { width: 800, height: 560 }, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
                              (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  if (url) await page.goto(url);
  return { page, errors, context };
}

const screenText = (page) => page.textContent('#text');

async function waitForText(page, wanted) {
  await page.waitForFunction((w) => document.getElementById('text').textContent.includes(w),
                             wanted, { timeout: 10000 });
}

async function waitForState(page, state) {
  await page.waitForFunction((s) => window.wadshell.state === s, state, { timeout: 10000 });
}

// The on-screen key of this label.
const key = (page, label) => page.getByRole('button', { name: label, exact: true });

// The cell at a 1-based row and column as the canvas shows its scan lines
// `lines` (0..15), one string per look.
async function cellLook(page, row, column, lines = [0, 15]) {
  return page.evaluate(([r, c, first, last]) => document.getElementById('canvas').getContext('2d')
      .getImageData((c - 1) * 8, (r - 1) * 16 + first, 8, last - first + 1).data.join(),
                       [row, column, lines[0], lines[1]]);
}

// The looks a cell shows over `ms` milliseconds.
async function looksOver(page, row, column, lines, ms) {
  const seen = new Set();
  for (const end = Date.now() + ms; Date.now() < end;) {
    seen.add(await cellLook(page, row, column, lines));
    await page.waitForTimeout(40);
  }
  return seen;
}

// Waits until the cell has shown two different looks, as a blink does.
async function waitForBlink(page, row, column, lines) {
  await page.waitForFunction(([r, c, first, last]) => {
    const data = document.getElementById('canvas').getContext('2d')
                     .getImageData((c - 1) * 8, (r - 1) * 16 + first, 8, last - first + 1).data;
    const seen = (window.blinkSeen = window.blinkSeen || new Set());
    seen.add(data.join());
    return seen.size >= 2;
  }, [row, column, lines[0], lines[1]], { timeout: 5000 });
  await page.evaluate(() => delete window.blinkSeen);
}

// The colours [r, g, b] found in the cell at a 1-based row and column.
async function cellColours(page, row, column) {
  return page.evaluate(([r, c]) => {
    const data = document.getElementById('canvas').getContext('2d')
                     .getImageData((c - 1) * 8, (r - 1) * 16, 8, 16).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) seen.add([data[i], data[i + 1], data[i + 2]].join(','));
    return [...seen].sort();
  }, [row, column]);
}

// The 1-based row and column where `text` starts on the screen.
async function find(page, text) {
  const rows = (await screenText(page)).split('\n');
  const row = rows.findIndex((line) => line.includes(text)) + 1;
  return { row, column: rows[row - 1].indexOf(text) + 1 };
}

// Whether a keydown of this kind would be taken from the browser.
async function claims(page, init) {
  return page.evaluate((i) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...i });
    document.getElementById('screen').dispatchEvent(event);
    return event.defaultPrevented;
  }, init);
}

async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axeSource });
  const result = await page.evaluate(() => window.axe.run(document));
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

test('the demo page is small, and shows its first frame at once', () => {
  const bytes = fs.readFileSync(env('DEMO_PAGE'));
  assert.ok(bytes.length <= 200000, `the demo page has ${bytes.length} bytes`);
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  assert.ok(gzipped <= 100000, `the demo page has ${gzipped} bytes gzipped`);
});

test('the demo plays through from a file with the keyboard', async () => {
  const { page, errors, context } = await open(demoUrl());
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  assert.equal(await page.title(), 'wadshell demo');
  assert.ok(await page.isHidden('#needs'));

  // The screen has the keyboard from the start, lets Shift-Tab take it away,
  // says so below the screen when it does not have it, and takes it back when clicked.
  await waitForText(page, 'Sound Card IRQ (usually 5 or 7):');
  assert.match(await page.textContent('#hint'), /Shift-Tab leaves/);
  await page.keyboard.press('Shift+Tab');
  assert.match(await page.textContent('#hint'), /Click the screen to play/);
  const canvasBox = await page.locator('#canvas').boundingBox();
  const hintBox = await page.locator('#hint').boundingBox();
  assert.ok(hintBox.y >= canvasBox.y + canvasBox.height, 'the notice covers none of the screen');
  await page.click('#canvas');
  assert.doesNotMatch(await page.textContent('#hint'), /Click/);

  // The sound-card question, then the title screen and the menu.
  assert.deepEqual(await page.evaluate(() => window.wadshell.offer.keys.map((k) => k.label)),
                   ['1', '2', '3', '4', '5', '6', '7', '8', '9']);
  await page.keyboard.press('5');
  await waitForText(page, 'Press any key to begin');
  const press = await find(page, 'Press any key to begin');
  await waitForBlink(page, press.row, press.column, [0, 15]);  // blinking text, on and off
  await page.keyboard.press('Enter');
  await waitForText(page, '[V]  Read the manual in the text viewer');
  assert.match(await screenText(page), /\[Esc\]  Leave the demo/);

  // The browser keeps its own keys unless the archive or the screen uses them.
  assert.equal(await claims(page, { key: 'F5', code: 'F5' }), false);
  assert.equal(await claims(page, { key: 'l', code: 'KeyL', ctrlKey: true }), false);
  assert.equal(await claims(page, { key: 'r', code: 'KeyR', ctrlKey: true }), false);
  assert.equal(await claims(page, { key: 'ArrowLeft', code: 'ArrowLeft', altKey: true }), false);

  // The viewer: a page down shows other lines, Esc leaves it for the menu.
  await page.keyboard.press('v');
  await waitForText(page, 'MANUAL');
  assert.equal(await claims(page, { key: 'F11', code: 'F11' }), false);
  const firstPage = await screenText(page);
  assert.equal(await claims(page, { key: 'PageDown', code: 'PageDown' }), true);
  await page.waitForFunction((t) => document.getElementById('text').textContent !== t, firstPage);
  await page.keyboard.press('Escape');
  await waitForText(page, '[V]  Read the manual in the text viewer');

  // The colour chart: 'd' (ANSI colour 3) in brown, CGA's brown with its halved green.
  await page.keyboard.press('c');
  await waitForText(page, 'Any key goes on.');
  const row18 = (await screenText(page)).split('\n')[17];
  assert.equal(row18[9], 'd');
  assert.deepEqual(await cellColours(page, 18, 10), ['0,0,0', '170,85,0']);
  // Copy text: the 25 rows as Unicode.
  await page.click('#copy');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), await screenText(page));
  await page.click('#canvas');
  await page.keyboard.press('Enter');

  // The music player cannot run in a page: its command line is shown
  // instead, until the next key.
  await page.keyboard.press('m');
  await waitForText(page, 'It plays on until the run ends.');
  assert.equal(await page.textContent('#status'),
               'not run in the browser: KTX /C2 /P220 /D1 /I5  DEMO.MOD');
  await page.keyboard.press('Enter');
  await waitForText(page, '[V]  Read the manual in the text viewer');
  assert.equal(await page.textContent('#status'), '');

  // A typed line: the cursor blinks as the PC's underline while it is edited,
  // and the program the line is for shows in the status line.
  await page.keyboard.press('n');
  await waitForText(page, 'Your name:');
  const cursor = await page.evaluate(() => window.wadshell.cursor);
  assert.ok(cursor.row > 0, 'the cursor shows while the line is edited');
  await waitForBlink(page, cursor.row, cursor.column, [13, 14]);
  // One changed row is one row of announcement, without the frame's lines.
  await page.waitForTimeout(600);
  const heard = await page.evaluate(() => window.wadshell.announcements);
  await page.keyboard.type('A');
  await page.waitForFunction((n) => window.wadshell.announcements > n, heard);
  assert.equal(await page.textContent('#announce'), 'Your name: A');
  // Two keys in quick succession are heard once, as they left the row.
  const [frames, once] = await page.evaluate(() => [window.wadshell.frames,
                                                    window.wadshell.announcements]);
  await page.evaluate(() => {
    for (let i = 0; i < 2; ++i) {
      document.getElementById('screen').dispatchEvent(
          new KeyboardEvent('keydown', { key: 'n', code: 'KeyN', bubbles: true, cancelable: true }));
    }
  });
  await page.waitForFunction((n) => window.wadshell.announcements > n, once);
  await page.waitForTimeout(600);
  assert.ok(await page.evaluate(() => window.wadshell.frames) >= frames + 2);
  assert.equal(await page.evaluate(() => window.wadshell.announcements), once + 1);
  assert.equal(await page.textContent('#announce'), 'Your name: Ann');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('hello.sh'));
  assert.equal(await page.textContent('#status'), 'not run in the browser: sh hello.sh Ann');
  assert.equal(await page.evaluate(() => window.wadshell.cursor.row), 0);
  assert.doesNotMatch(await page.textContent('#announce'), /[\u2500-\u259f]/);
  assert.match(await page.getAttribute('#screen', 'aria-describedby'), /description/);

  // Download ZOK_P1.WAD: the archive itself.
  const [archive] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(archive.suggestedFilename(), 'ZOK_P1.WAD');
  assert.deepEqual(fs.readFileSync(await archive.path()),
                   fs.readFileSync(path.join(path.dirname(env('DEMO_PAGE')), 'ZOK_P1.WAD')));
  await page.click('#canvas');

  // Leaving by Ctrl-Q, a key the shell takes from the browser: the exit
  // screen stays, with a button to play again.
  await waitForText(page, '[V]  Read the manual in the text viewer');
  assert.equal(await claims(page, { key: 'q', code: 'KeyQ', ctrlKey: true }), true);
  await waitForState(page, 'ended');
  assert.match(await screenText(page), /Thank you for trying the wadshell demo\./);
  assert.ok(await page.isVisible('#again'));
  await page.click('#again');
  await waitForText(page, 'Sound Card IRQ (usually 5 or 7):');
  assert.ok(!(await page.isVisible('#again')));
  assert.deepEqual(errors, []);
  await context.close();
});

test('an extracted file downloads only when its Save button is pressed', async () => {
  const { page, errors, context } = await open(demoUrl());
  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  await waitForText(page, 'Sound Card IRQ');
  await page.keyboard.press('5');
  await waitForText(page, 'Press any key to begin');
  await page.keyboard.press('Enter');
  await waitForText(page, '[X]  Extract');
  await page.keyboard.press('x');
  await waitForText(page, '(Y/n)');
  assert.deepEqual(await page.evaluate(() => window.wadshell.offer.keys.filter((k) => k.shown)
                                           .map((k) => k.label)), ['Y', 'N', 'Enter']);
  await page.keyboard.press('y');
  await waitForText(page, 'Done: GIFT.TXT is in this folder.');
  await page.keyboard.press('Enter');
  await page.keyboard.press('n');  // extracts hello.sh too
  await waitForText(page, 'Your name:');
  await page.waitForTimeout(300);
  assert.equal(downloads.length, 0, 'nothing downloads on its own');
  assert.match(await page.textContent('#saves'), /GIFT\.TXT is ready\..*hello\.sh is ready\./);
  const [download] = await Promise.all([page.waitForEvent('download'),
                                        key(page, 'Save GIFT.TXT').click()]);
  assert.equal(download.suggestedFilename(), 'GIFT.TXT');
  assert.deepEqual(fs.readFileSync(await download.path()),
                   fs.readFileSync(path.join(env('DEMO_DIR'), 'gift.txt')));
  assert.equal(downloads.length, 1);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a phone plays the demo by taps alone, its screen always in view', async () => {
  const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                  hasTouch: true };
  const { page, errors, context } = await open(demoUrl(), phone);
  const inView = async () => {
    const box = await page.locator('#canvas').boundingBox();
    const view = page.viewportSize();
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width + 0.5 &&
              box.y + box.height <= view.height + 0.5,
              `the screen ${JSON.stringify(box)} in ${JSON.stringify(view)}`);
    // And large enough to read: in portrait it takes most of the width.
    if (view.height > view.width) {
      assert.ok(box.width >= view.width * 0.85,
                `the screen ${box.width} px wide in ${view.width}`);
    }
  };
  await waitForText(page, 'Sound Card IRQ');
  assert.ok(await page.isVisible('#keys'), 'a touch screen shows the keys');
  assert.match(await page.textContent('#hint'), /^Tap/);
  assert.match(await page.getAttribute('#screen', 'aria-label'), /Tap the keys below it to play/);
  await inView();

  await key(page, '5').tap();
  await waitForText(page, 'Press any key to begin');
  await key(page, 'Enter').tap();
  await waitForText(page, '[V]  Read the manual');
  const menu = await page.locator('#keys button').allTextContents();
  assert.deepEqual(menu, ['V', 'P', 'C', 'X', 'L', 'N', 'M', 'W', 'Esc']);

  await key(page, 'V').tap();
  await waitForText(page, 'MANUAL');
  const firstPage = await screenText(page);
  await key(page, 'PgDn').tap();
  await page.waitForFunction((t) => document.getElementById('text').textContent !== t, firstPage);
  await key(page, 'PgUp').tap();
  await waitForText(page, 'THE WADSHELL DEMO MANUAL');
  await key(page, 'Esc').tap();
  await waitForText(page, '[V]  Read the manual');

  for (const [entry, shown] of [['P', null], ['C', 'Any key goes on.']]) {
    await key(page, entry).tap();
    if (shown) await waitForText(page, shown);
    await page.waitForFunction(() => window.wadshell.offer.kind === 'any');
    await key(page, 'Enter').tap();
    await waitForText(page, '[V]  Read the manual');
  }
  await key(page, 'X').tap();
  await waitForText(page, '(Y/n)');
  await key(page, 'Y').tap();
  await waitForText(page, 'Done: GIFT.TXT');
  await key(page, 'Enter').tap();
  await waitForText(page, '[V]  Read the manual');
  assert.ok(await key(page, 'Save GIFT.TXT').isVisible());

  await key(page, 'L').tap();
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('ls'));
  await key(page, 'M').tap();
  await waitForText(page, 'It plays on until the run ends.');
  await key(page, 'Enter').tap();
  await waitForText(page, '[V]  Read the manual');

  // The typed line: a text box brings up the phone's keyboard.
  await key(page, 'N').tap();
  await waitForText(page, 'Your name:');
  await page.locator('#line').tap();
  await page.locator('#line').fill('Ann');  // as a phone's keyboard types: input events
  await waitForText(page, 'Your name: Ann');
  await key(page, 'Enter').tap();
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('hello.sh Ann'));
  await waitForText(page, '[V]  Read the manual');

  await key(page, 'W').tap();
  await page.waitForFunction(() => window.wadshell.offer.kind === 'keys' &&
                                   document.getElementById('text').textContent.includes('[V]'),
                             null, { timeout: 10000 });
  await key(page, 'Esc').tap();
  await waitForState(page, 'ended');

  for (const size of [{ width: 390, height: 844 }, { width: 844, height: 390 },
                      { width: 320, height: 568 }, { width: 568, height: 320 }]) {
    await page.setViewportSize(size);
    await page.waitForTimeout(100);
    await inView();
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('the screen is sharp at any pixel ratio and steady for reduced motion', async () => {
  const { page, errors, context } = await open(demoUrl(), {
    viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1.5, reducedMotion: 'reduce' });
  await waitForText(page, 'Sound Card IRQ');
  const box = await page.locator('#canvas').boundingBox();
  const perPixel = box.width * 1.5 / 640;
  assert.ok(Math.round(perPixel) >= 2 && Math.abs(perPixel - Math.round(perPixel)) < 0.01,
            `${perPixel} device pixels a screen pixel`);
  assert.ok(Math.abs(box.height * 1.5 / 400 - Math.round(perPixel)) < 0.01);

  await page.keyboard.press('5');
  await waitForText(page, 'Press any key to begin');
  const press = await find(page, 'Press any key to begin');
  const looks = await looksOver(page, press.row, press.column, [0, 15], 700);
  assert.equal(looks.size, 1, 'the blinking text holds still');
  assert.equal((await cellColours(page, press.row, press.column)).length, 2, 'and is shown');

  // Full screen: the page's player fills the screen, still in whole device pixels.
  // The button's word follows the fullscreenchange event, which may come a
  // moment after fullscreenElement is set: wait for both.
  const fullScreen = (on, word) => page.waitForFunction(
      ([o, w]) => (document.fullscreenElement !== null) === o &&
                  document.getElementById('full').textContent === w,
      [on, word], { timeout: 10000 });
  await page.click('#full');
  await fullScreen(true, 'Leave full screen');
  await page.click('#full');
  await fullScreen(false, 'Full screen');
  assert.deepEqual(errors, []);
  await context.close();
});

test('axe finds nothing at the start, on the menu and in the viewer', async () => {
  const { page, errors, context } = await open(demoUrl());
  await waitForText(page, 'Sound Card IRQ');
  assert.deepEqual(await axeViolations(page), []);
  await page.keyboard.press('5');
  await waitForText(page, 'Press any key to begin');
  await page.keyboard.press('Enter');
  await waitForText(page, '[V]  Read the manual');
  await page.click('#keys-button');  // the on-screen keys too
  assert.deepEqual(await axeViolations(page), []);
  await page.click('#canvas');
  await page.keyboard.press('v');
  await waitForText(page, 'MANUAL');
  assert.deepEqual(await axeViolations(page), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a page that cannot run its scripts says so', async () => {
  const { page, context } = await open(demoUrl(), { javaScriptEnabled: false });
  assert.ok(await page.isVisible('#needs'));
  assert.match(await page.textContent('#needs'), /needs JavaScript and WebAssembly/);
  // None of the buttons that could not work.
  assert.equal(await page.locator('button:visible').count(), 0);
  await context.close();
});

test('the demo\'s tape shows in the page the screens wadpack play wrote', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'wadshell-tape-'));
  try {
    const tape = path.join(env('DEMO_DIR'), 'tour.tape');
    const archive = path.join(path.dirname(env('DEMO_PAGE')), 'ZOK_P1.WAD');
    execFileSync(env('WADPACK'), ['play', '--screens', folder, archive, tape]);
    const steps = tapeSteps(fs.readFileSync(tape, 'utf8'));
    // A screen before the tape and one after each line of keys or waits, named by its line.
    const screens = [0, ...steps.map((s) => s.line)].map((n) => `${String(n).padStart(5, '0')}.bin`);
    assert.deepEqual(fs.readdirSync(folder).filter((n) => n.endsWith('.bin')).sort(), screens);
    const { page, errors, context } = await open(pathToFileURL(env('DEMO_PAGE')).href);
    await waitForState(page, 'playing');
    for (let step = 0; step <= steps.length; ++step) {
      if (step > 0 && steps[step - 1].keys) {
        for (const key of steps[step - 1].keys) await page.keyboard.press(key);
      }
      const want = [...fs.readFileSync(path.join(folder, screens[step]))];
      try {
        await page.waitForFunction((w) => window.wadshell.cells().every((b, i) => b === w[i]),
                                   want, { timeout: 10000 });
      } catch (e) {
        const got = await page.evaluate(() => window.wadshell.cells());
        const at = got.findIndex((b, i) => b !== want[i]);
        throw new Error(`step ${step}: byte ${at} (row ${Math.floor(at / 160) + 1}) is ` +
                        `${got[at]}, wants ${want[at]}`);
      }
    }
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.svg': 'image/svg+xml' };

// A static server of one folder on the loopback address, as any web server
// would serve it, with `headers` on every answer; `requests` lists the paths asked for.
async function serve(folder, headers = {}) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const file = path.join(folder, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const type = TYPES[path.extname(file)] || 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type, ...headers });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.requests = requests;
  server.url = (name) => `http://127.0.0.1:${server.address().port}/${encodeURIComponent(name)}`;
  return server;
}

// A folder with the fixture archive, removed after `body`.
async function withFixture(body) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'wadshell-web-'));
  try {
    execFileSync(env('MAKE_FIXTURE'), ['web', folder]);
    await body(folder, path.join(folder, 'ZOK_P1.WAD'));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

test('a page made by wadpack web plays from a web server and shows the error trap', async () => {
  await withFixture(async (folder, archive) => {
    const server = await serve(folder);
    try {
      execFileSync(env('WADPACK'), ['web', '--force', archive, path.join(folder, 'fixture page.html')],
                   { stdio: 'ignore' });
      const { page, errors, context } = await open(server.url('fixture page.html'));
      // Without a title of its own, the archive's folder names the page.
      assert.equal(await page.title(), path.basename(folder));

      await waitForText(page, 'Sound Card IRQ');
      await page.keyboard.press('7');
      await waitForText(page, 'WEB FIXTURE: A greets, R runs a program, E fails');
      assert.match(await screenText(page), /┌─┐ café/);

      await page.keyboard.press('a');
      await waitForText(page, 'Hello from the page');
      // The bell reaches Web Audio as the speaker's beep, the key press having allowed sound.
      await page.waitForFunction(() => window.wadshell.played.length > 0);
      assert.deepEqual(await page.evaluate(() => window.wadshell.played),
                       [{ frequency: 800, seconds: 0.25 }]);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.getElementById('text').textContent.includes('Hello'));

      await page.keyboard.press('r');
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      assert.equal(await page.textContent('#status'), 'not run in the browser: echo héllo there');

      // Self-contained: the page asked the server for nothing but itself.
      assert.deepEqual(server.requests, ['/fixture%20page.html']);

      await page.keyboard.press('e');
      await waitForState(page, 'ended');
      assert.match(await screenText(page), /^Errorlevel 5 occurred at \d\d:\d\d:\d\d on \d\d-\d\d-\d{4}!/);
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      server.close();
    }
  });
});

test('a page drawn as the VGA did: 9-pixel cells, the DOS aspect, iCE colours', async () => {
  await withFixture(async (folder, archive) => {
    const out = path.join(folder, 'vga page.html');
    execFileSync(env('WADPACK'), ['web', '--force', archive, out, '--font', 'vga9', '--aspect', 'dos',
                                  '--ice'], { stdio: 'ignore' });
    const { page, errors, context } = await open(pathToFileURL(out).href);
    await waitForText(page, 'Sound Card IRQ');
    await page.keyboard.press('7');
    await waitForText(page, 'WEB FIXTURE');
    assert.equal(await page.evaluate(() => document.getElementById('canvas').width), 720);
    const box = await page.locator('#canvas').boundingBox();
    assert.ok(Math.abs(box.height / box.width - 540 / 720) < 0.01, `${box.width} x ${box.height}`);
    // The ninth column repeats the eighth for a line-drawing character, and is blank after a letter.
    const { row, column } = await find(page, '┌─┐ café');
    const columns = await page.evaluate(([r, c]) => {
      const data = document.getElementById('canvas').getContext('2d')
                       .getImageData(0, (r - 1) * 16, 720, 16).data;
      const column = (x) => Array.from({ length: 16 }, (_, y) => data.slice((y * 720 + x) * 4, (y * 720 + x) * 4 + 3).join()).join(' ');
      const cell = (n) => (c - 1 + n) * 9;
      return { lineEighth: column(cell(1) + 7), lineNinth: column(cell(1) + 8),
               letterNinth: column(cell(4) + 8), letterBackground: column(cell(3) + 8) };
    }, [row, column]);
    assert.equal(columns.lineNinth, columns.lineEighth);
    assert.equal(columns.letterNinth, columns.letterBackground);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

test('the separate page plays under a strict content security policy', async () => {
  await withFixture(async (folder, archive) => {
    execFileSync(env('WADPACK'), ['web', '--force', archive, path.join(folder, 'strict page.html'),
                                  '--separate']);
    assert.deepEqual(fs.readdirSync(folder).filter((f) => f.startsWith('strict page')).sort(),
                     ['strict page.css', 'strict page.html', 'strict page.js', 'strict page.svg',
                      'strict page.wad', 'strict page.wasm']);
    const html = fs.readFileSync(path.join(folder, 'strict page.html'), 'utf8');
    assert.doesNotMatch(html, /<style|style=|data:|<script>/);
    const server = await serve(folder, { 'Content-Security-Policy': STRICT_POLICY });
    try {
      const { page, errors, context } = await open(server.url('strict page.html'));
      await waitForText(page, 'Sound Card IRQ');
      await page.keyboard.press('7');
      await waitForText(page, 'WEB FIXTURE: A greets');
      await page.keyboard.press('a');
      await waitForText(page, 'Hello from the page');
      assert.deepEqual(await page.evaluate(() => window.violations), []);
      assert.deepEqual(errors, []);
      await context.close();

      // Opened from the disk, the page says it needs a server for its parts.
      const disk = await open(pathToFileURL(path.join(folder, 'strict page.html')).href);
      await disk.page.waitForFunction(() => window.wadshell.state === 'failed');
      assert.match(await disk.page.textContent('#needs'), /serve it over HTTP/);
      await disk.context.close();

      // Without WebAssembly allowed, the page says why it cannot play.
      const strictest = await serve(folder, { 'Content-Security-Policy': "default-src 'self'" });
      try {
        const blocked = await open(strictest.url('strict page.html'));
        await blocked.page.waitForFunction(() => window.wadshell.state === 'failed');
        assert.ok(await blocked.page.isVisible('#needs'));
        assert.match(await blocked.page.textContent('#needs'), /cannot start here: WebAssembly/);
        await blocked.context.close();
      } finally {
        strictest.close();
      }
    } finally {
      server.close();
    }
  });
});

test('in a frame that forbids downloads, a save says it cannot be made', async () => {
  await withFixture(async (folder, archive) => {
    execFileSync(env('WADPACK'), ['web', '--force', archive, path.join(folder, 'framed.html')],
                   { stdio: 'ignore' });
    fs.writeFileSync(path.join(folder, 'host.html'),
                     '<!DOCTYPE html><title>host</title>' +
                     '<iframe sandbox="allow-scripts" src="framed.html" width="760" height="540"></iframe>');
    const server = await serve(folder);
    try {
      const { page, context } = await open(server.url('host.html'));
      const downloads = [];
      page.on('download', (d) => downloads.push(d));
      const frame = page.frameLocator('iframe');
      await frame.locator('#canvas').click();
      await page.waitForTimeout(200);
      await page.keyboard.press('7');
      await frame.locator('#text').filter({ hasText: 'WEB FIXTURE' }).waitFor({ state: 'attached' });
      await page.keyboard.press('s');
      await frame.getByRole('button', { name: 'Save NOTE.TXT' }).click();
      await frame.locator('#status').filter({ hasText: 'cannot be saved' }).waitFor();
      assert.match(await frame.locator('#status').textContent(),
                   /^NOTE\.TXT cannot be saved: this frame does not allow downloads/);
      assert.equal(downloads.length, 0);
      await context.close();

      // A frame that allows downloads saves, and says where to look if nothing came.
      fs.writeFileSync(path.join(folder, 'open.html'),
                       '<!DOCTYPE html><title>host</title>' +
                       '<iframe src="framed.html" width="760" height="540"></iframe>');
      const open2 = await open(server.url('open.html'));
      const frame2 = open2.page.frameLocator('iframe');
      await frame2.locator('#canvas').click();
      await open2.page.waitForTimeout(200);
      await open2.page.keyboard.press('7');
      await frame2.locator('#text').filter({ hasText: 'WEB FIXTURE' }).waitFor({ state: 'attached' });
      await open2.page.keyboard.press('s');
      const [saved] = await Promise.all([
        open2.page.waitForEvent('download'),
        frame2.getByRole('button', { name: 'Save NOTE.TXT' }).click()]);
      assert.equal(fs.readFileSync(await saved.path(), 'utf8'), 'a note for the visitor\n');
      assert.match(await frame2.locator('#status').textContent(), /If nothing arrives/);
      await open2.context.close();
    } finally {
      server.close();
    }
  });
});
