// Music in the browser page, in Debian's Chromium: the demo's M plays the
// demo's tune through the page's own decoder after the visitor's key, and
// the samples the page produced carry the tune's first note; a page made
// from an archive whose keys play no music carries no decoder. Run by CTest
// with the paths in the environment:
//   DEMO_PAGE  the demo's page     DEMO_DIR      the demo's sources
//   WADPACK    wadpack             MAKE_FIXTURE  the fixture writer
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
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

const waitFor = (page, wanted) => page.waitForFunction(
    (w) => document.getElementById('text').textContent.includes(w), wanted, { timeout: 20000 });

// The frequency of a wave without extra zero crossings: upward crossings a second.
function fundamental(samples, rate, start, seconds) {
  const window = samples.slice(start, start + Math.round(seconds * rate));
  const ups = [];
  for (let i = 1; i < window.length; ++i)
    if (window[i - 1] < 0 && window[i] >= 0) ups.push(i);
  return (ups.length - 1) / ((ups[ups.length - 1] - ups[0]) / rate);
}

const firstFrequency = () => Number(execFileSync('python3', ['-c',
  'import make_tune; print(make_tune.first_frequency())'], { cwd: env('DEMO_DIR'),
  encoding: 'utf8' }));

test('the demo\'s M plays its tune in the page until the run ends', async () => {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(env('DEMO_PAGE')).href);
  await waitFor(page, 'Sound Card IRQ');
  await page.keyboard.press('5');
  await waitFor(page, 'Press any key to begin');
  await page.keyboard.press('Enter');
  await waitFor(page, '[V]  Read the manual');
  await page.keyboard.press('m');
  await waitFor(page, 'It plays on until the run ends.');
  // The first note is a fifth of a second: wait for the page to have made it.
  await page.waitForFunction(() => {
    const m = window.wadshell.music;
    return m && m.state === 'playing' && m.kept >= m.rate / 2;
  }, null, { timeout: 20000 });
  const { name, rate, samples } = await page.evaluate(() => {
    const m = window.wadshell.music;
    return { name: m.name, rate: m.rate, samples: Array.from(m.samples.subarray(0, m.kept)) };
  });
  assert.equal(name, 'DEMO.MOD');
  assert.equal(await page.textContent('#status'), '');
  const onset = samples.findIndex((v) => Math.abs(v) > 0.015);
  assert.ok(onset >= 0, 'the page made only silence');
  const expected = firstFrequency();
  const heard = fundamental(samples, rate, onset + Math.round(rate / 50), 0.15);
  assert.ok(Math.abs(heard - expected) / expected < 0.02, `heard ${heard} Hz, not ${expected}`);
  // It plays on over the menu, and the end of the run stops it.
  await page.keyboard.press('Enter');
  await waitFor(page, '[V]  Read the manual');
  assert.equal(await page.evaluate(() => window.wadshell.music.state), 'playing');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.wadshell.state === 'ended', null, { timeout: 20000 });
  assert.equal(await page.evaluate(() => window.wadshell.music.state), 'stopped');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a page whose keys play no music carries no decoder', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'wadshell-music-'));
  try {
    execFileSync(env('MAKE_FIXTURE'), ['web', folder]);
    const archive = fs.readdirSync(folder).find((f) => /\.wad$/i.test(f));
    const one = path.join(folder, 'plain.html');
    execFileSync(env('WADPACK'), ['web', '--force', '--quiet', path.join(folder, archive), one],
                 { stdio: 'pipe' });
    const html = fs.readFileSync(one, 'utf8');
    assert.match(html, /<script type="application\/octet-stream" id="music"><\/script>/);
    const demo = fs.readFileSync(env('DEMO_PAGE'), 'utf8');
    const decoder = demo.match(/id="music">([^<]*)<\/script>/)[1];
    assert.ok(decoder.length > 50000, 'the demo\'s page carries the decoder');
    assert.ok(html.length < demo.length - decoder.length / 2);
    // Its separate form has no decoder beside it either; the demo's has.
    const separate = path.join(folder, 'apart', 'plain.html');
    fs.mkdirSync(path.dirname(separate));
    execFileSync(env('WADPACK'), ['web', '--force', '--quiet', '--separate',
                                  path.join(folder, archive), separate], { stdio: 'pipe' });
    assert.deepEqual(fs.readdirSync(path.dirname(separate)).filter((f) => /music/.test(f)), []);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
