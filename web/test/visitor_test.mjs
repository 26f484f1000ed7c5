// The player's page where visitors meet it: in a frame far down an article
// (same origin and another), driven by the host page's script; typed on a
// composing keyboard; on laptop windows at one device pixel per CSS pixel
// (sharp, fitting, still over the demo's tour); on a phone held sideways;
// with Tab and a screen reader; through a link to a place in the run; and as
// an attract loop. Run by CTest with the paths in the environment:
//   DEMO_PAGE  the demo's page     DEMO_DIR  the demo's sources
//   WADPACK    wadpack             CHROMIUM  the browser (else chromium on PATH)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

import { chromiumPath, launchOptions } from './browser.mjs';
import { tapeSteps } from './tape_steps.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const demoUrl = () => pathToFileURL(env('DEMO_PAGE')).href;
const demoArchive = () => path.join(path.dirname(env('DEMO_PAGE')), 'ZOK_P1.WAD');

let browser;
before(async () => {
  browser = await chromium.launch(launchOptions(chromiumPath()));
});
after(async () => {
  await browser?.close();
});

async function open(url, options = {}) {
  const context = await browser.newContext({ viewport: { width: 800, height: 560 }, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  if (url) await page.goto(url);
  return { page, errors, context };
}

const screenText = (page) => page.textContent('#text');

async function waitForText(page, wanted) {
  await page.waitForFunction((w) => document.getElementById('text').textContent.includes(w),
                             wanted, { timeout: 10000 });
}

const key = (page, label) => page.getByRole('button', { name: label, exact: true });

// From the sound question to the demo's menu.
async function toMenu(page) {
  await waitForText(page, 'Sound Card IRQ');
  await page.keyboard.press('5');
  await waitForText(page, 'Press any key to begin');
  await page.keyboard.press('Enter');
  await waitForText(page, '[V]  Read the manual');
}

// A static server of one folder on the loopback address, `headers` on every answer.
async function serve(folder, headers = {}) {
  const types = { '.html': 'text/html; charset=utf-8' };
  const server = http.createServer((request, response) => {
    const file = path.join(folder, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                              ...headers });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.port = server.address().port;
  return server;
}

async function inFolder(body) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'wadshell-visitor-'));
  try {
    await body(folder);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The colours of a PNG's pixels (8-bit RGB or RGBA, not interlaced) as "r,g,b".
function pngColours(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'an 8-bit PNG');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels && body[12] === 0, 'RGB or RGBA, not interlaced');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const previous = Buffer.alloc(stride);
  const line = Buffer.alloc(stride);
  const colours = new Set();
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      line[i] = (row[i] + predictor) & 255;
    }
    for (let x = 0; x < width; ++x)
      colours.add(`${line[x * channels]},${line[x * channels + 1]},${line[x * channels + 2]}`);
    line.copy(previous);
  }
  return colours;
}

// The colours the screen holds: those of the canvas's own pixels.
async function screenColours(page) {
  return new Set(await page.evaluate(() => {
    const data = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 640, 400).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) seen.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
    return [...seen];
  }));
}

async function overflow(page) {
  return page.evaluate(() => {
    const d = document.documentElement;
    return { width: d.scrollWidth - window.innerWidth, height: d.scrollHeight - window.innerHeight };
  });
}

test('a frame far down an article takes neither the scroll nor the focus, and its host drives it', async () => {
  await inFolder(async (folder) => {
    fs.copyFileSync(env('DEMO_PAGE'), path.join(folder, 'demo.html'));
    const server = await serve(folder);
    try {
      // Same origin, and another origin (the same server by another name).
      for (const host of ['127.0.0.1', 'localhost']) {
        const frameUrl = `http://${host}:${server.port}/demo.html`;
        fs.writeFileSync(path.join(folder, 'article.html'),
                         '<!DOCTYPE html><title>article</title><link rel="icon" href="data:,"><p style="height:2500px">Text</p>' +
                         `<iframe src="${frameUrl}" title="demo" width="680" height="560"></iframe>` +
                         '<p style="height:1000px">More text</p>');
        const { page, errors, context } = await open(`http://127.0.0.1:${server.port}/article.html`);
        const frame = page.frameLocator('iframe');
        await frame.locator('#text').filter({ hasText: 'Sound Card IRQ' }).waitFor({ state: 'attached' });
        assert.equal(await page.evaluate(() => window.scrollY), 0, host);
        assert.equal(await page.evaluate(() => document.activeElement === document.body), true, host);
        // The poster: the first screen, with a word to click it.
        assert.ok(await frame.locator('#poster').isVisible(), host);
        assert.match(await frame.locator('#hint').textContent(), /Click the screen to play/);

        // The host's script: events by message, keys by message.
        await page.evaluate(() => {
          window.heard = [];
          window.addEventListener('message', (e) => window.heard.push(e.data));
          document.querySelector('iframe').contentWindow.postMessage({ wadshell: 'listen' }, '*');
        });
        await page.waitForFunction(() => window.heard.some((m) => m.wadshell === 'ready'));
        await page.evaluate(() => {
          const w = document.querySelector('iframe').contentWindow;
          w.postMessage({ wadshell: 'press', key: '5' }, '*');
          w.postMessage({ wadshell: 'press', key: 'Enter' }, '*');
        });
        await page.waitForFunction(() => window.heard.some(
            (m) => m.wadshell === 'screen' && m.text.includes('[V]  Read the manual')));
        assert.equal(await page.evaluate(() => window.scrollY), 0, 'a key by message scrolls nothing');
        await page.evaluate(() => document.querySelector('iframe').contentWindow.postMessage(
            { wadshell: 'press', key: 'Esc' }, '*'));
        await page.waitForFunction(() => window.heard.some((m) => m.wadshell === 'end'));
        assert.equal(await page.evaluate(() => document.activeElement === document.body), true);

        // A click on the player gives it the keyboard.
        await frame.locator('#again').click();
        await frame.locator('#canvas').click();
        await frame.locator('#text').filter({ hasText: 'Sound Card IRQ' }).waitFor({ state: 'attached' });
        assert.ok(await frame.locator('#poster').isHidden());
        await page.keyboard.press('5');
        await frame.locator('#text').filter({ hasText: 'Press any key' }).waitFor({ state: 'attached' });
        assert.deepEqual(errors, []);
        await context.close();
      }

      // Same origin, the page's object: events and keys by call.
      fs.writeFileSync(path.join(folder, 'article.html'),
                       '<!DOCTYPE html><title>article</title><link rel="icon" href="data:,"><p style="height:2500px">Text</p>' +
                       '<iframe src="demo.html" title="demo" width="680" height="560"></iframe>');
      const { page, context } = await open(`http://127.0.0.1:${server.port}/article.html`);
      await page.waitForFunction(() => {
        const w = document.querySelector('iframe').contentWindow;
        return w.wadshell && w.wadshell.state === 'playing' && w.wadshell.text().includes('Sound Card');
      });
      const result = await page.evaluate(() => new Promise((resolve) => {
        const player = document.querySelector('iframe').contentWindow.wadshell;
        const screens = [];
        player.on('screen', (e) => screens.push(e.text));
        player.on('errorlevel', (e) => resolve({ screens, errorlevel: e.errorlevel }));
        player.press('5');
        player.press('Enter');
        player.type('n');  // the name prompt; Esc there types nothing and Enter runs hello.sh
        player.type('Ann');
        player.press('Enter');
        player.press('Esc');
        setTimeout(() => resolve({ screens, errorlevel: null }), 8000);
      }));
      assert.ok(result.screens.some((s) => s.includes('Your name: Ann')), result.screens.join('\n--\n'));
      assert.equal(result.errorlevel, null, 'the demo ends without an Errorlevel');
      assert.equal(await page.evaluate(() => window.scrollY), 0);
      await context.close();
    } finally {
      server.close();
    }
  });
});

test('a composing keyboard\'s text and a paste arrive once', async () => {
  const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                  hasTouch: true };
  const { page, errors, context } = await open(demoUrl(), phone);
  await waitForText(page, 'Sound Card IRQ');
  await key(page, '5').tap();
  await waitForText(page, 'Press any key to begin');
  await key(page, 'Enter').tap();
  await waitForText(page, '[V]  Read the manual');
  await key(page, 'N').tap();
  await waitForText(page, 'Your name:');
  await page.locator('#line').tap();
  const cdp = await context.newCDPSession(page);
  for (const text of ['A', 'An', 'Ana'])
    await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  await cdp.send('Input.insertText', { text: 'Ana' });
  await waitForText(page, 'Your name: Ana');
  // A paste: several characters in one input event.
  await cdp.send('Input.insertText', { text: ' Lee' });
  await waitForText(page, 'Your name: Ana Lee');
  // The keyboard's Backspace erases one character.
  await page.keyboard.press('Backspace');
  await waitForText(page, 'Your name: Ana Le');
  assert.doesNotMatch(await screenText(page), /Your name: Ana Le\S/);
  assert.doesNotMatch(await screenText(page), /AAn/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('on laptop windows the screen is sharp, fits, and stays put as rows come and go', async () => {
  const { page, errors, context } = await open(null, { acceptDownloads: true });
  for (const viewport of [{ width: 1280, height: 800 }, { width: 1366, height: 657 },
                          { width: 1440, height: 789 }, { width: 1536, height: 864 }]) {
    await page.setViewportSize(viewport);
    await page.goto(demoUrl());
    await toMenu(page);
    const where = JSON.stringify(viewport);
    const check = async (when) => {
      const box = await page.locator('#canvas').boundingBox();
      const held = await screenColours(page);
      const shown = pngColours(await page.locator('#canvas').screenshot());
      const foreign = [...shown].filter((c) => !held.has(c));
      assert.deepEqual(foreign, [], `${where} ${when}: colours the screen does not hold`);
      assert.deepEqual(await overflow(page), { width: 0, height: 0 }, `${where} ${when}: overflow`);
      assert.ok(box.width >= viewport.width * 0.5 || box.height >= viewport.height * 0.6,
                `${where}: a screen of ${box.width} x ${box.height} is too small`);
      return box;
    };
    const before = await check('on the menu');
    await page.keyboard.press('x');
    await waitForText(page, '(Y/n)');
    await page.keyboard.press('y');
    await waitForText(page, 'Done: GIFT.TXT');
    await page.keyboard.press('Enter');
    await page.locator('#saves').filter({ hasText: 'GIFT.TXT' }).waitFor();
    await page.keyboard.press('m');  // and a status line
    await page.locator('#status').filter({ hasText: 'KTX' }).waitFor();
    const afterwards = await check('with a Save row and a status line');
    assert.deepEqual(afterwards, before, `${where}: the screen moved`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

// The keys of the demo's tour, one press at a time.
function tourSteps() {
  return tapeSteps(fs.readFileSync(path.join(env('DEMO_DIR'), 'tour.tape'), 'utf8'))
      .flatMap((step) => step.keys || []);
}

test('the screen stays put through the tour, on a laptop and on a phone', async () => {
  const cases = [
    { name: 'laptop', options: { viewport: { width: 1280, height: 800 } } },
    { name: 'phone', options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                isMobile: true, hasTouch: true } },
  ];
  for (const { name, options } of cases) {
    const { page, errors, context } = await open(null, options);
    await page.addInitScript(() => {
      window.shifted = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.shifted += entry.value;
      }).observe({ type: 'layout-shift', buffered: true });
    });
    await page.goto(demoUrl());
    await waitForText(page, 'Sound Card IRQ');
    const first = await page.locator('#screen').boundingBox();
    await page.locator('#screen').focus();
    for (const step of tourSteps()) {
      const shown = await page.evaluate(() => window.wadshell.frames);
      await page.keyboard.press(step);
      await page.waitForFunction((n) => window.wadshell.frames > n || window.wadshell.state !== 'playing',
                                 shown);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert.deepEqual(await page.locator('#screen').boundingBox(), first, `${name}: after ${step}`);
    }
    const shifted = await page.evaluate(() => window.shifted);
    assert.ok(shifted < 0.01, `${name}: cumulative layout shift ${shifted}`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('a phone sideways has the keys beside a large screen; keys are large enough to tap; pinch zoom enlarges', async () => {
  const options = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true,
                    hasTouch: true };
  const { page, errors, context } = await open(demoUrl(), options);
  await waitForText(page, 'Sound Card IRQ');
  const targets = async (where) => {
    for (const b of await page.locator('#keys button, #panel button:visible').all()) {
      const box = await b.boundingBox();
      if (!box) continue;
      assert.ok(box.width >= 44 && box.height >= 44,
                `${where}: ${await b.textContent()} is ${box.width} x ${box.height}`);
    }
  };
  const screen = await page.locator('#canvas').boundingBox();
  assert.ok(screen.width >= 844 * 0.6, `a screen ${screen.width} px wide`);
  const keys = await page.locator('#keys').boundingBox();
  assert.ok(keys.x >= screen.x + screen.width, 'the keys are beside the screen');
  assert.deepEqual(await overflow(page), { width: 0, height: 0 });
  await targets('sound question');
  await key(page, '5').tap();
  await waitForText(page, 'Press any key to begin');
  await key(page, 'Enter').tap();
  await waitForText(page, '[V]  Read the manual');
  await targets('menu');
  await key(page, 'V').tap();
  await waitForText(page, 'MANUAL');
  await targets('viewer');

  // Pinch zoom: the page scaled up on the glass keeps the screen's size in the page.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setPageScaleFactor', { pageScaleFactor: 2 });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
  assert.deepEqual(await page.locator('#canvas').boundingBox(), screen);
  assert.deepEqual(errors, []);
  await context.close();
});

test('Tab leaves the screen, focus stays on rebuilt keys, screen readers hear what changed', async () => {
  const { page, errors, context } = await open(demoUrl());
  await toMenu(page);
  // Tab on the menu, which names no Tab: the browser moves the focus on.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id === 'screen'), false);
  await page.locator('#screen').focus();

  // The viewer: one Down brings one line into view, and that is what is heard.
  await page.keyboard.press('v');
  await waitForText(page, 'MANUAL');
  await page.waitForFunction(() => document.getElementById('announce').textContent.includes('MANUAL'),
                             null, { timeout: 5000 }).catch(async (e) => {
    throw new Error(`heard: ${await page.textContent('#announce')} / ${await page.evaluate(() => window.wadshell.announcements)}`);
  });
  // (a Down that shows an empty line says "blank").
  for (let down = 0; down < 3; ++down) {
    const heard = await page.evaluate(() => window.wadshell.announcements);
    const words = (text) => text.replace(/\s+/g, ' ');
    const before = words(await screenText(page));
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction((n) => window.wadshell.announcements > n, heard);
    const said = await page.textContent('#announce');
    assert.equal(said.split('\n').length, 1, `a Down said: ${said}`);
    assert.ok(said === 'blank' || (!before.includes(said) && words(await screenText(page)).includes(said)),
              `${said} is the line that came into view`);
  }

  // Back on the menu from the colour chart: the menu is heard.
  const heardMenu = () => page.waitForFunction(
      () => document.getElementById('announce').textContent.includes('Read the manual in the text viewer'));
  await page.keyboard.press('Escape');
  await heardMenu();
  await page.keyboard.press('c');
  await waitForText(page, 'Any key goes on.');
  await page.waitForFunction(() => document.getElementById('announce').textContent.includes('Any key goes on.'));
  assert.doesNotMatch(await page.textContent('#announce'), /Read the manual/);
  await page.keyboard.press('Enter');
  await heardMenu();
  assert.doesNotMatch(await page.textContent('#description'), /[\u2500-\u259f]/);

  // The on-screen keys keep the focus when the wait changes them.
  await page.click('#keys-button');
  await key(page, 'V').focus();
  await page.keyboard.press('Enter');
  await waitForText(page, 'MANUAL');
  assert.equal(await page.evaluate(() => document.getElementById('keys').contains(document.activeElement)), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a copied link opens the same screen, and a reload resumes', async () => {
  const { page, errors, context } = await open(demoUrl());
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await toMenu(page);
  await page.keyboard.press('v');
  await waitForText(page, 'MANUAL');
  for (const k of ['PageDown', 'ArrowDown', 'ArrowDown']) {
    const shown = await page.evaluate(() => window.wadshell.frames);
    await page.keyboard.press(k);
    await page.waitForFunction((n) => window.wadshell.frames > n, shown);
  }
  await page.click('#link');
  await page.locator('#status').filter({ hasText: 'link' }).waitFor();
  const link = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(link, /#keys=/);
  const want = await page.evaluate(() => window.wadshell.cells());

  const other = await open(link);
  await other.page.waitForFunction((w) => window.wadshell.replayMs > 0 &&
                                          window.wadshell.cells().every((b, i) => b === w[i]), want);
  // The link's run goes on from there.
  await other.page.locator('#screen').focus();
  await other.page.keyboard.press('Escape');
  await waitForText(other.page, '[V]  Read the manual');
  assert.deepEqual(other.errors, []);
  await other.context.close();

  await page.reload();
  await page.waitForFunction((w) => window.wadshell.cells().every((b, i) => b === w[i]), want);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the attract page loops its tape until a key, which a fresh run answers', async () => {
  await inFolder(async (folder) => {
    const tape = path.join(folder, 'short.tape');
    fs.writeFileSync(tape, '5\nwait 300ms\nEnter\nwait 300ms\nV\nwait 300ms\nEsc\nEsc\n');
    const out = path.join(folder, 'attract.html');
    execFileSync(env('WADPACK'), ['web', '--quiet', demoArchive(), out, '--attract', tape]);
    const { page, errors, context } = await open(pathToFileURL(out).href);
    await page.waitForFunction(() => window.wadshell.attracting && window.wadshell.runs >= 2,
                               null, { timeout: 20000 });
    await page.waitForFunction(() => document.getElementById('text').textContent.includes('MANUAL'),
                               null, { timeout: 20000 });
    // The first key, with the keyboard where the page put it.
    await page.keyboard.press('7');
    await page.waitForFunction(() => !window.wadshell.attracting &&
                                     document.getElementById('text').textContent.includes('Press any key to begin'));
    assert.deepEqual(errors, []);
    await context.close();
  });
});

test('a page whose script and style are blocked shows no button that cannot work', async () => {
  await inFolder(async (folder) => {
    execFileSync(env('WADPACK'), ['web', '--quiet', '--separate', demoArchive(),
                                  path.join(folder, 'split.html')]);
    const server = await serve(folder, { 'Content-Security-Policy': "default-src 'none'" });
    try {
      const { page, context } = await open(`http://127.0.0.1:${server.port}/split.html`);
      assert.ok(await page.isVisible('#needs'));
      assert.equal(await page.locator('button:visible').count(), 0);
      await context.close();
    } finally {
      server.close();
    }
  });
});
