// What the browser tests share: playwright-core from the front-end's packages and Debian's
// Chromium found on PATH (or CHROMIUM_PATH), started headless without background traffic.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

export function chromiumPath() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error('no Chromium on PATH');
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// A second program for a screen's flow: `python3 <script> serve` prints lines "KEY value"
// (the program's address as URL) and runs until its standard input ends. Resolves once the
// line `last` is printed; `value(key)` reads a printed line, `stop()` ends it all.
export async function secondProgram(script, last = 'URL') {
  const { spawn } = await import('node:child_process');
  const server = spawn('python3', [script, 'serve'], { stdio: ['pipe', 'pipe', 'inherit'], detached: true });
  let printed = '';
  server.stdout.on('data', (d) => (printed += d.toString()));
  const value = (key) => new RegExp(`^${key} (\\S+)$`, 'm').exec(printed)?.[1];
  const end = Date.now() + 120000;
  while (value(last) === undefined && Date.now() < end && server.exitCode === null) await new Promise((r) => setTimeout(r, 200));
  const stop = async () => {
    try { server.stdin.end(); } catch {}
    const until = Date.now() + 60000;
    while (server.exitCode === null && Date.now() < until) await new Promise((r) => setTimeout(r, 200));
    if (server.exitCode === null) {
      try { process.kill(-server.pid, 'SIGKILL'); } catch {}
    }
  };
  return { started: value(last) !== undefined, value, stop };
}

// A page in a context of its own on the program at `base`, past the first-run backup step,
// which is not what a second program's flow is about.
export async function freshPage(browser, base) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(base);
  await page.evaluate(async () => {
    const t = document.querySelector('meta[name="vorlix-token"]').content;
    await fetch('/api/skip_backup', { method: 'POST', headers: { 'X-Vorlix-Token': t }, body: '{}' });
  });
  return { context, page };
}
