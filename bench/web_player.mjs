#!/usr/bin/env node
// The browser player in headless Chromium, measured on the demo's page:
//   1. the page's size, as it is and gzipped, and its parts (the player's
//      WebAssembly and its glue joined with the page script, the glyph
//      atlas, the demo archive), as files and as they stand in the page;
//   2. the time from opening the page (navigation start) to the first frame
//      on the canvas, over several loads;
//   3. the CPU an idle page uses over 10 s at the menu (where the player's
//      key loop polls), against an empty page in the same browser: the main
//      thread's task and script times from Chromium's performance metrics,
//      and the CPU time of all of this browser's processes from /proc;
//   4. the time from a key press (the keydown event) to the frame it changes,
//      for Page Down and Page Up in the text viewer;
//   5. the time a link with 100 keys takes to replay them and show their
//      screen (the page's replayMs, from the run's start);
//   6. the renderer's memory over 8 Play agains of an archive with a 20 MB
//      file in it (the resident size of the page's renderer process).
//
// Usage: node bench/web_player.mjs [BUILD_DIR]   (default: build)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from '../web/test/node_modules/playwright-core/index.mjs';
import { chromiumPath, launchOptions } from '../web/test/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] || path.join(here, '..', 'build'));
const demoPage = path.join(build, 'demo', 'wadshell-demo.html');
const playerWasm = path.join(build, 'web-player', 'web', 'player.wasm');
const pageScript = path.join(build, 'web', 'page.min.js');
const atlas = path.join(build, 'web', 'glyphs.png');
const archive = path.join(build, 'demo', 'ZOK_P1.WAD');

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const size = (file) => fs.statSync(file).size;
const inPage = (bytes) => Math.ceil(bytes / 3) * 4;  // as base64
// As the page holds it: compressed in zlib's format, in base64.
const packed = (file) => inPage(zlib.deflateSync(fs.readFileSync(file), { level: 9 }).length);
const page = fs.readFileSync(demoPage);
const gzipped = zlib.gzipSync(page, { level: 9 }).length;

console.log('1. page size');
console.log(`   demo page              ${page.length} bytes (${kib(page.length)}), ` +
            `gzipped ${gzipped} bytes (${kib(gzipped)})`);
console.log(`   player (wasm)          ${kib(size(playerWasm))} (${kib(packed(playerWasm))} in the page)`);
console.log(`   page script and glue   ${kib(size(pageScript))}`);
console.log(`   glyph atlas (PNG)      ${kib(size(atlas))} (${kib(inPage(size(atlas)))} as base64)`);
console.log(`   demo archive           ${kib(size(archive))} (${kib(packed(archive))} in the page)`);

let browser = await chromium.launch(launchOptions(chromiumPath()));
const url = pathToFileURL(demoPage).href;

async function newPage() {
  const page = await browser.newPage({ viewport: { width: 800, height: 520 } });
  await page.goto(url);
  await page.waitForFunction(() => window.wadshell && window.wadshell.frames > 0);
  return page;
}

const waitText = (page, text) =>
  page.waitForFunction((t) => document.getElementById('text').textContent.includes(t), text);

// 2. Opening to the first frame: performance.now() counts from navigation start.
const firsts = [];
for (let i = 0; i < 7; ++i) {
  const page = await newPage();
  firsts.push(await page.evaluate(() => window.wadshell.firstFrameAt));
  await page.close();
}
console.log('2. opening to the first frame');
console.log(`   median ${median(firsts).toFixed(1)} ms over ${firsts.length} loads ` +
            `(min ${Math.min(...firsts).toFixed(1)}, max ${Math.max(...firsts).toFixed(1)})`);

// 3. Idle CPU over 10 s.
// utime + stime of the browser this script started and all its descendants, in ms.
function browserProcessesCpu() {
  const processes = new Map();  // pid -> [parent, ticks]
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      processes.set(Number(pid), [Number(fields[1]), Number(fields[11]) + Number(fields[12])]);
    } catch {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let p = pid; p > 1; p = processes.get(p)?.[0] ?? 0)
      if (p === process.pid) return pid !== process.pid;
    return false;
  };
  let ticks = 0;
  for (const [pid, [, t]] of processes) if (ours(pid)) ticks += t;
  return ticks * 10;  // USER_HZ is 100 on Linux
}

// Process CPU first, then the metrics, whose collection costs CPU of its own.
// A browser just started is busy with itself for a few seconds: let it settle.
async function busy(page, seconds) {
  await new Promise((r) => setTimeout(r, 5000));
  const cpuBefore = browserProcessesCpu();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const cpu = browserProcessesCpu() - cpuBefore;
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name).value;
    return { task: get('TaskDuration'), script: get('ScriptDuration') };
  };
  const before = await metric();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = await metric();
  await cdp.detach();
  return { task: after.task - before.task, script: after.script - before.script, cpu };
}
// Each page in a browser of its own, so the pages loaded before cost nothing here.
await browser.close();
browser = await chromium.launch(launchOptions(chromiumPath()));
const empty = await browser.newPage();
await empty.setContent('<p>empty</p>');
const baseline = await busy(empty, 10);
await browser.close();
browser = await chromium.launch(launchOptions(chromiumPath()));
const player = await newPage();
await player.keyboard.press('5');
await waitText(player, 'Press any key to begin');
await player.keyboard.press('Enter');
await waitText(player, '[V]  Read the manual');
const idle = await busy(player, 10);
const share = (t) => `${(t * 100 / 10).toFixed(2)} %`;
console.log('3. CPU over 10 s, idle at the menu');
console.log('   (main thread task time, of it script; all browser processes)');
for (const [name, m] of [['player page', idle], ['empty page', baseline]]) {
  console.log(`   ${name.padEnd(22)} ${(m.task * 1000).toFixed(0)} ms = ${share(m.task)} ` +
              `(script ${(m.script * 1000).toFixed(0)} ms); processes ${m.cpu} ms`);
}

// 4. Key press to frame, in the viewer.
await player.keyboard.press('v');
await waitText(player, 'MANUAL');
await player.evaluate(() => {
  window.benchKeyAt = 0;
  document.getElementById('screen').addEventListener('keydown', (e) => {
    window.benchKeyAt = e.timeStamp;
  }, { capture: true });
});
const delays = [];
for (let i = 0; i < 20; ++i) {
  const frames = await player.evaluate(() => window.wadshell.frames);
  await player.keyboard.press(i % 2 === 0 ? 'PageDown' : 'PageUp');
  await player.waitForFunction((f) => window.wadshell.frames > f, frames);
  delays.push(await player.evaluate(() => window.wadshell.lastFrameAt - window.benchKeyAt));
}
console.log('4. key press to changed frame (Page Down / Page Up in the viewer)');
console.log(`   median ${median(delays).toFixed(2)} ms over ${delays.length} keys ` +
            `(max ${Math.max(...delays).toFixed(2)})`);

// 5. A link of 100 keys: the viewer's Down and Up, then back at the menu.
const hundred = [53, 13, 86];
while (hundred.length < 99) hundred.push(hundred.length % 2 ? 80 << 8 : 72 << 8);
hundred.push(27);
const fragment = hundred.map((n) => (n < 128 && /[A-Za-z0-9]/.test(String.fromCharCode(n))
  ? String.fromCharCode(n) : `~${n.toString(36)}.`)).join('');
const replays = [];
for (let i = 0; i < 7; ++i) {
  const linked = await browser.newPage({ viewport: { width: 800, height: 520 } });
  await linked.goto(`${url}#keys=${fragment}`);
  await linked.waitForFunction(() => window.wadshell.replayMs > 0);
  replays.push(await linked.evaluate(() => window.wadshell.replayMs));
  await linked.close();
}
console.log('5. a link of 100 keys replayed to its screen');
console.log(`   median ${median(replays).toFixed(1)} ms over ${replays.length} loads ` +
            `(max ${Math.max(...replays).toFixed(1)})`);
await browser.close();

// 6. Memory over Play again, with a 20 MB file in the archive.
const scratch = fs.mkdtempSync(path.join(fs.realpathSync('/tmp'), 'wadshell-bench-'));
fs.writeFileSync(path.join(scratch, 'big.bin'), Buffer.alloc(20 * 1024 * 1024, 7));
fs.writeFileSync(path.join(scratch, 'archive.toml'),
                 '[[entry]]\ntype = "keys"\n\n[[entry]]\nname = "BIG"\ntype = "file"\n' +
                 'source = "big.bin"\n\n[[key]]\nkey = "X"\ncommand = "ExtractFile"\n' +
                 'arg1 = "BIG"\narg2 = "BIG.BIN"\n');
const { execFileSync } = await import('node:child_process');
execFileSync(path.join(build, 'wadpack'), ['build', '--quiet', path.join(scratch, 'archive.toml')]);
execFileSync(path.join(build, 'wadpack'), ['web', '--quiet', path.join(scratch, 'ZOK_P1.WAD'),
                                           path.join(scratch, 'big.html')]);
browser = await chromium.launch(launchOptions(chromiumPath()));
const big = await browser.newPage({ viewport: { width: 800, height: 520 } });
await big.goto(pathToFileURL(path.join(scratch, 'big.html')).href);
const rendererKb = () => {
  let most = 0;
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const rss = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (rss) most = Math.max(most, Number(rss[1]));
    } catch {
      // gone meanwhile
    }
  }
  return most;
};
const sizes = [];
for (let i = 0; i <= 8; ++i) {
  await big.waitForFunction(() => window.wadshell.state === 'playing' &&
                                  document.getElementById('text').textContent.includes('Sound Card'));
  await big.keyboard.press('5');
  await big.keyboard.press('x');
  await big.waitForFunction(() => document.getElementById('saves').textContent.includes('BIG.BIN'));
  await big.keyboard.press('Escape');
  await big.waitForFunction(() => window.wadshell.state === 'ended');
  const cdp = await big.context().newCDPSession(big);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.detach();
  sizes.push(Math.round(rendererKb() / 1024));
  await big.click('#again');
}
console.log('6. renderer memory after each run (Play again between), MB');
console.log(`   ${sizes.join(' ')}`);
await browser.close();
fs.rmSync(scratch, { recursive: true, force: true });
