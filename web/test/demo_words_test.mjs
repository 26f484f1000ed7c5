// The demo's manual promises each key something; in the page, as in the
// terminal (tests/e2e/test_demo.py), each key does what the manual says,
// including the manual's word on what a web page does instead of running a
// program. Run by CTest with DEMO_PAGE (the demo's page) and DEMO_DIR (its
// sources) in the environment.
import assert from 'node:assert/strict';
import fs from 'node:fs';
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

// The manual's table of the demo's keys: {key: what it says}, continued lines joined.
function keyPromises(manual) {
  const promises = {};
  let inside = false;
  let key = null;
  for (const line of manual.split('\n')) {
    if (line.trim() === 'THE KEYS OF THIS DEMO') {
      inside = true;
      continue;
    }
    if (!inside) continue;
    const first = line.match(/^ {2}(\S+)\s{2,}(\S.*)$/);
    const more = line.match(/^ {7}(\S.*)$/);
    if (first) {
      key = first[1];
      promises[key] = first[2];
    } else if (more && key) {
      promises[key] += ` ${more[1]}`;
    } else if (Object.keys(promises).length && !line.trim()) {
      break;
    }
  }
  return promises;
}

const manual = fs.readFileSync(path.join(env('DEMO_DIR'), 'manual.txt'), 'utf8');
const promises = keyPromises(manual);
// The manual's own sentence on the page, read as a promise too.
const inPage = manual.match(/In a web page made by wadpack web,[^]*?\n\n/)[0].replace(/\s+/g, ' ');

let browser;
before(async () => {
  browser = await chromium.launch(launchOptions(chromiumPath()));
});
after(async () => {
  await browser?.close();
});

const text = (page) => page.textContent('#text');
const status = (page) => page.textContent('#status');
const waitFor = (page, wanted) => page.waitForFunction(
    (w) => document.getElementById('text').textContent.includes(w), wanted, { timeout: 10000 });
const waitForStatus = (page, wanted) => page.waitForFunction(
    (w) => document.getElementById('status').textContent.includes(w), wanted, { timeout: 10000 });
const menu = '[V]  Read the manual in the text viewer';

test('every key does in the page what the manual promises', async () => {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 },
                                             acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(env('DEMO_PAGE')).href);
  await waitFor(page, 'Sound Card IRQ');
  await page.keyboard.press('5');
  await waitFor(page, 'Press any key to begin');
  await page.keyboard.press('Enter');
  await waitFor(page, menu);

  assert.match(inPage, /for L and N the\s+line the shell would run shows under the screen/);
  assert.match(inPage, /M plays the\s+tune in the page/);
  assert.match(inPage, /the files X and N extract are offered for saving/);

  const checks = {
    async V(promise) {
      assert.match(promise, /ViewText/);
      await waitFor(page, 'THE WADSHELL DEMO MANUAL');
      // Row 25 is one status line, the viewer's title and the demo's bar.
      const row25 = (await text(page)).split('\n')[24];
      assert.match(row25, /^ MANUAL +│ the demo's manual.*Esc: back to the menu/);
      await page.keyboard.press('Escape');
    },
    async P(promise) {
      assert.match(promise, /ShowScreen, then WaitKey/);
      await page.waitForFunction((m) => !document.getElementById('text').textContent.includes(m),
                                 menu);
      await page.keyboard.press('Enter');
    },
    async C(promise) {
      assert.match(promise, /colour chart/);
      await waitFor(page, 'a b c d e f g h A B C D E F G H');
      await page.keyboard.press('Enter');
    },
    async X(promise) {
      assert.match(promise, /extracts a file/);
      await waitFor(page, 'Extract GIFT.TXT into this folder? (Y/n)');
      await page.keyboard.press('y');
      await waitFor(page, 'Done: GIFT.TXT is in this folder.');
      assert.ok(await page.getByRole('button', { name: 'Save GIFT.TXT' }).isVisible());
      await page.keyboard.press('Enter');
    },
    async L(promise) {
      assert.match(promise, /ls -l/);
      await waitForStatus(page, 'not run in the browser: ');
      assert.match(await status(page), /not run in the browser: clear; ls -l/);
    },
    async N(promise) {
      assert.match(promise, /hello\.sh/);
      await waitFor(page, 'Your name:');
      await page.keyboard.type('Ada');
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'hello.sh');
      assert.equal(await status(page), 'not run in the browser: sh hello.sh Ada');
      assert.ok(await page.getByRole('button', { name: 'Save hello.sh' }).isVisible());
    },
    async M(promise) {
      assert.match(promise, /plays it/);
      await waitFor(page, 'It plays on until the run ends. Any key goes on.');
      await page.waitForFunction(() => window.wadshell.music?.state === 'playing');
      assert.equal(await status(page), '');
      await page.keyboard.press('Enter');
    },
    async W(promise) {
      assert.match(promise, /three seconds/);
      await waitFor(page, 'Waiting three seconds...');
    },
  };
  assert.deepEqual(Object.keys(promises).sort(), [...Object.keys(checks), 'Esc'].sort());
  for (const [key, check] of Object.entries(checks)) {
    await page.keyboard.press(key.toLowerCase());
    await check(promises[key]);
    await waitFor(page, menu);
  }
  assert.match(promises.Esc, /Ctrl-Q and Ctrl-X/);
  await page.keyboard.press('Escape');
  await waitFor(page, 'Thank you for trying the wadshell demo.');
  assert.deepEqual(errors, []);
  await context.close();
});
