// Browser test: headless Chromium (Debian's, found on PATH) against the running Linux
// program. The page loads in Russian, its pings are accepted with the token, and closing
// it ends the program within the goodbye rule's window. Screenshots go to build/screenshots.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, rmSync } from 'node:fs';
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

async function linuxPart() {
const exe = path.join(root, 'build', 'linux', 'vorlix');
// No browser of its own: PATH without Edge or Chrome, so the program waits for this page.
const program = spawn(exe, [], { env: { ...process.env, DISPLAY: '' }, stdio: 'ignore', detached: true });
let exited = null;
program.on('exit', (code) => (exited = { code, at: Date.now() }));

const base = 'http://127.0.0.1:47823/';
let browser;
try {
  await waitForServer(base + 'api/version', 30000);
  browser = await launchBrowser();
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
}

function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// The Windows build under Wine, where tweaks reach a real registry: the first-run step,
// a tweak applied from the Tweaks screen, and everything rolled back with the red arrow.
async function winePart() {
  const prefix = process.env.WINEPREFIX || path.join(root, 'build', 'windows', 'wineprefix');
  // A first run: no data folder of the program in the prefix.
  const users = path.join(prefix, 'drive_c', 'users');
  try {
    for (const u of readdirSync(users)) rmSync(path.join(users, u, 'AppData', 'Roaming', 'Vorlix'), { recursive: true, force: true });
  } catch {}
  const program = spawn('wine', [path.join(root, 'build', 'windows', 'Vorlix.exe'), '--no-watch'], {
    env: { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all', DISPLAY: '', WINEDLLOVERRIDES: 'mscoree,mshtml=;winebrowser.exe=d' },
    stdio: ['pipe', 'pipe', 'ignore'],
    detached: true,
  });
  let printed = '';
  program.stdout.on('data', (d) => (printed += d.toString()));
  let browser;
  try {
    const end = Date.now() + 120000;
    while (!/http:\/\/127\.0\.0\.1:\d+\//.test(printed) && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
    const base = printed.match(/http:\/\/127\.0\.0\.1:\d+\//)?.[0];
    if (!base) throw new Error(`the Windows build printed no address: ${printed}`);
    browser = await launchBrowser();
    const page = await browser.newPage({ viewport: { width: 1320, height: 860 } });
    await page.goto(base);
    await page.getByTestId('first-run').waitFor();
    await page.screenshot({ path: path.join(shots, 'first-run.png') });
    console.log('  ok: the first-run step is shown; screenshot build/screenshots/first-run.png');
    await page.getByTestId('first-run-skip').click();
    await page.getByTestId('first-run').waitFor({ state: 'detached' });

    await page.goto(base + '#/tweaks');
    const box = page.getByTestId('tweak-game_mode');
    await box.waitFor();
    await page.screenshot({ path: path.join(shots, 'tweaks.png') });
    await box.check();
    await page.getByTestId('tweaks-apply').click();
    await page.getByTestId('tweaks-result').waitFor();
    const row = page.locator('li, article, div').filter({ has: page.getByTestId('tweak-game_mode') }).last();
    // The list shows the state read back after the request.
    await page.waitForFunction(async () => {
      const s = await (await fetch('/api/state')).json();
      return s.tweaks.find((t) => t.id === 'game_mode').applied;
    });
    await page.waitForTimeout(500);
    if (!(await row.innerText()).includes('Включено')) fail('the applied tweak is not marked «Включено»');
    else console.log('  ok: a tweak applied from the Tweaks screen is marked «Включено»');
    await page.screenshot({ path: path.join(shots, 'tweaks-applied.png') });

    await page.getByTestId('rollback').click();
    await page.getByTestId('rollback-confirm').click();
    await page.getByTestId('rollback').waitFor({ state: 'detached', timeout: 60000 });
    const state = await page.evaluate(async () => (await fetch('/api/state')).json());
    const gm = state.tweaks.find((t) => t.id === 'game_mode');
    if (gm.applied || state.has_backup) fail('the red arrow did not roll the tweak back');
    else console.log('  ok: the red arrow rolled everything back');
    await page.screenshot({ path: path.join(shots, 'tweaks-rolled-back.png') });
  } catch (e) {
    fail(e.stack || String(e));
  } finally {
    if (browser) await browser.close().catch(() => {});
    try { program.stdin.end('\r\n'); } catch {}
    const end = Date.now() + 20000;
    while (program.exitCode === null && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
    if (program.exitCode === null) {
      try { process.kill(-program.pid, 'SIGKILL'); } catch {}
    }
  }
}

await linuxPart();
await winePart();
