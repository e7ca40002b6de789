// Browser test: headless Chromium (Debian's, found on PATH) against the running Linux
// program. The page loads in Russian, its pings are accepted with the token, and closing
// it ends the program within the goodbye rule's window. Screenshots go to build/screenshots.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

const shots = path.join(root, 'build', 'screenshots');
mkdirSync(shots, { recursive: true });

function fail(msg) {
  console.error(`browser test: ${msg}`);
  process.exitCode = 1;
}

function chromiumPath() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error('no Chromium on PATH');
}

async function waitForServer(url, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      const r = await fetch(url);
      if (r.ok) return;
    } catch {}
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`no answer from ${url}`);
}

const exe = path.join(root, 'build', 'linux', 'vorlix');
// No browser of its own: PATH without Edge or Chrome, so the program waits for this page.
const program = spawn(exe, [], { env: { ...process.env, DISPLAY: '' }, stdio: 'ignore', detached: true });
let exited = null;
program.on('exit', (code) => (exited = { code, at: Date.now() }));

const base = 'http://127.0.0.1:47823/';
let browser;
try {
  await waitForServer(base + 'api/version', 30000);
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1320, height: 860 } });
  const pings = [];
  page.on('response', (r) => {
    if (r.url().endsWith('/api/ping')) pings.push(r.status());
  });
  await page.goto(base);
  await page.waitForFunction(() => document.documentElement.lang === 'ru' && document.body.innerText.includes('Vorlix'));
  await page.waitForTimeout(4500);
  if (!pings.length || pings.some((s) => s !== 200)) fail(`pings not accepted: ${JSON.stringify(pings)}`);
  else console.log(`  ok: ${pings.length} pings accepted with the token`);
  const text = await page.evaluate(() => document.body.innerText);
  if (!/[А-Яа-яЁё]/.test(text)) fail('the page shows no Russian text');
  await page.screenshot({ path: path.join(shots, 'home.png') });
  console.log('  ok: screenshot build/screenshots/home.png');

  const closedAt = Date.now();
  await page.close({ runBeforeUnload: true });
  await browser.close();
  browser = null;
  const end = closedAt + 12000;
  while (!exited && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
  if (!exited) fail('the program did not end after the page was closed');
  else {
    const after = (exited.at - closedAt) / 1000;
    if (exited.code !== 0) fail(`exit code ${exited.code}`);
    else if (after < 4 || after > 8) fail(`ended ${after.toFixed(1)} s after the goodbye, expected 5 to 7 s`);
    else console.log(`  ok: the program ended ${after.toFixed(1)} s after the page was closed`);
  }
} catch (e) {
  fail(e.stack || String(e));
} finally {
  if (browser) await browser.close().catch(() => {});
  if (!exited) {
    try { process.kill(-program.pid, 'SIGKILL'); } catch {}
  }
}
