// The browser player in Debian's Chromium: the demo's page opened from the
// disk and played through, and a page made by wadpack web from a fixture
// archive. Run by CTest with the paths in the environment:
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
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

import { chromiumPath, launchOptions } from './browser.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};

let browser;
before(async () => {
  browser = await chromium.launch(launchOptions(chromiumPath()));
});
after(async () => {
  await browser?.close();
});

// A page with its console watched: every error it logs fails the test.
async function open(url) {
  const context = await browser.newContext({ viewport: { width: 800, height: 520 } });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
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

// Waits until the scan lines `lines` (0..15) of the cell at a 1-based row
// and column have shown two different looks, as a blink does.
async function waitForBlink(page, row, column, lines) {
  await page.waitForFunction(([r, c, first, last]) => {
    const data = document.getElementById('canvas').getContext('2d')
                     .getImageData((c - 1) * 8, (r - 1) * 16 + first, 8, last - first + 1).data;
    const seen = (window.blinkSeen ??= new Set());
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

test('the demo plays through from a file', async () => {
  const { page, errors, context } = await open(pathToFileURL(env('DEMO_PAGE')).href);
  assert.equal(await page.title(), 'wadshell demo');

  // The screen has the keyboard from the start, lets Shift-Tab take it away,
  // says so when it does not have it, and takes it back when clicked.
  await waitForText(page, 'Sound Card IRQ (usually 5 or 7):');
  assert.equal(await page.textContent('#focus'), '');
  await page.keyboard.press('Shift+Tab');
  assert.match(await page.textContent('#focus'), /Click the screen/);
  await page.click('#canvas');
  assert.equal(await page.textContent('#focus'), '');

  // The sound-card question, then the title screen and the menu.
  await page.keyboard.press('5');
  await waitForText(page, 'Press any key to begin');
  const title = (await screenText(page)).split('\n');
  const pressRow = title.findIndex((line) => line.includes('Press any key to begin')) + 1;
  const pressColumn = title[pressRow - 1].indexOf('Press') + 1;
  await waitForBlink(page, pressRow, pressColumn, [0, 15]);  // blinking text, on and off
  await page.keyboard.press('Enter');
  await waitForText(page, '[V]  Read the manual in the text viewer');
  const menu = await screenText(page);
  assert.match(menu, /\[Esc\]  Leave the demo/);

  // The viewer: a page down shows other lines, Esc leaves it for the menu.
  await page.keyboard.press('v');
  await waitForText(page, 'MANUAL');
  const firstPage = await screenText(page);
  await page.keyboard.press('PageDown');
  await page.waitForFunction((t) => document.getElementById('text').textContent !== t, firstPage);
  await page.keyboard.press('Escape');
  await waitForText(page, '[V]  Read the manual in the text viewer');

  // The colour chart: 'd' (ANSI colour 3) in brown, CGA's brown with its halved green.
  await page.keyboard.press('c');
  await waitForText(page, 'Any key goes on.');
  const row18 = (await screenText(page)).split('\n')[17];
  assert.equal(row18[9], 'd');
  assert.deepEqual(await cellColours(page, 18, 10), ['0,0,0', '170,85,0']);
  await page.keyboard.press('Enter');

  // Extracting the gift: a download of the entry's bytes under the target's name.
  await page.keyboard.press('x');
  await waitForText(page, '(Y/n)');
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('y')]);
  assert.equal(download.suggestedFilename(), 'GIFT.TXT');
  const got = fs.readFileSync(await download.path());
  assert.deepEqual(got, fs.readFileSync(path.join(env('DEMO_DIR'), 'gift.txt')));
  await waitForText(page, 'Done: GIFT.TXT is in this folder.');
  await page.keyboard.press('Enter');

  // The music player cannot run in a page: its command line is shown instead.
  await page.keyboard.press('m');
  await waitForText(page, 'KTX is not part of the demo.');
  assert.equal(await page.textContent('#status'),
               'not run in the browser: KTX /C2 /P220 /D1 /I5  DEMO.MOD');
  await page.keyboard.press('Enter');

  // A typed line: the cursor blinks as the PC's underline while it is edited,
  // and the program the line is for shows in the status line.
  await page.keyboard.press('n');
  await waitForText(page, 'Your name:');
  const cursor = await page.evaluate(() => window.wadshell.cursor);
  assert.ok(cursor.row > 0, 'the cursor shows while the line is edited');
  await waitForBlink(page, cursor.row, cursor.column, [13, 14]);
  await page.keyboard.type('Ann');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('hello.sh'));
  assert.equal(await page.textContent('#status'), 'not run in the browser: sh hello.sh Ann');
  assert.equal(await page.evaluate(() => window.wadshell.cursor.row), 0);

  // Leaving: the exit screen stays, with a button to play again.
  await waitForText(page, '[V]  Read the manual in the text viewer');
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended');
  assert.match(await screenText(page), /Thank you for trying the wadshell demo\./);
  assert.ok(await page.isVisible('#again'));
  await page.click('#again');
  await waitForText(page, 'Sound Card IRQ (usually 5 or 7):');
  assert.ok(!(await page.isVisible('#again')));
  assert.deepEqual(errors, []);
  await context.close();
});

// The tape's steps as Playwright presses them: [keys] or a wait in ms; enough
// of the tape format for the tapes the tests play.
function tapeSteps(text) {
  const names = {
    enter: 'Enter', esc: 'Escape', space: ' ', tab: 'Tab', backspace: 'Backspace', up: 'ArrowUp',
    down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight', pgup: 'PageUp', pgdn: 'PageDown',
    home: 'Home', end: 'End', ins: 'Insert', del: 'Delete',
  };
  const steps = [];
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const wait = /^wait\s+([0-9.]+)\s*(ms|s)$/.exec(line);
    if (line.startsWith('type ')) {
      for (const ch of line.slice(5)) steps.push({ keys: [ch] });
    } else if (wait) {
      steps.push({ wait: Number(wait[1]) * (wait[2] === 'ms' ? 1 : 1000) });
    } else if (names[line.toLowerCase()]) {
      steps.push({ keys: [names[line.toLowerCase()]] });
    } else if ([...line].length === 1) {
      steps.push({ keys: [line] });
    } else {
      throw new Error(`the tests do not play the key ${line}`);
    }
  }
  return steps;
}

test('the demo\'s tape shows in the page the screens wadpack play wrote', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'wadshell-tape-'));
  try {
    const tape = path.join(env('DEMO_DIR'), 'tour.tape');
    const archive = path.join(path.dirname(env('DEMO_PAGE')), 'ZOK_P1.WAD');
    execFileSync(env('WADPACK'), ['play', '--screens', folder, archive, tape]);
    const steps = tapeSteps(fs.readFileSync(tape, 'utf8'));
    const screens = fs.readdirSync(folder).sort();
    assert.equal(screens.length, steps.length + 1);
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

// A static server of one folder on the loopback address, as any web server
// would serve it; `requests` lists the paths asked for.
async function serve(folder) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const file = path.join(folder, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.requests = requests;
  return server;
}

test('a page made by wadpack web plays from a web server and shows the error trap', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'wadshell-web-'));
  const server = await serve(folder);
  try {
    execFileSync(env('MAKE_FIXTURE'), ['web', folder]);
    const pageFile = path.join(folder, 'fixture page.html');
    execFileSync(env('WADPACK'), ['web', path.join(folder, 'ZOK_P1.WAD'), pageFile]);
    const { port } = server.address();
    const { page, errors, context } = await open(`http://127.0.0.1:${port}/fixture%20page.html`);
    assert.equal(await page.title(), 'ZOK_P1.WAD');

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
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
