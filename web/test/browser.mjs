// Finds Debian's Chromium and the flags that keep it off the network, for
// the browser tests and the player's benchmark.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

// CHROMIUM when set, else the first chromium on PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      const found = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (found && fs.existsSync(found)) return found;
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium found: install Debian\'s chromium or set CHROMIUM');
}

export function launchOptions(executablePath) {
  return {
    executablePath,
    headless: true,
    args: [
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-quic', '--disable-default-apps', '--disable-extensions',
      '--mute-audio',
    ],
  };
}
