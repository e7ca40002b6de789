// Browser test: headless Chromium (Debian's, found on PATH) against the running Linux
// program. The page loads in Russian, its pings are accepted with the token, and closing
// it ends the program within the goodbye rule's window. Screenshots go to build/screenshots.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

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
  await page.screenshot({ path: path.join(shots, 'home-linux.png') });
  console.log('  ok: screenshot build/screenshots/home-linux.png');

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

// The Windows build under Wine on the fixture PC (an RTX 3060 and a Ryzen 5 5600X through
// the stub PowerShell, a Steam library and other launchers' games), where tweaks reach a
// real registry: every screen's main flow by clicking, with a screenshot of each.
async function winePart() {
  const server = spawn('python3', [path.join(root, 'tests', 'e2e', 'e2e.py'), 'serve_fixture_pc'], {
    stdio: ['pipe', 'pipe', 'inherit'],
    detached: true,
  });
  let printed = '';
  server.stdout.on('data', (d) => (printed += d.toString()));
  let browser;
  const shot = async (page, name) => {
    await page.screenshot({ path: path.join(shots, `${name}.png`) });
    console.log(`  ok: screenshot build/screenshots/${name}.png`);
  };
  const ok = (cond, what) => (cond ? console.log(`  ok: ${what}`) : fail(what));
  try {
    const end = Date.now() + 240000;
    while (!/^URL (\S+)$/m.test(printed) && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
    const base = printed.match(/^URL (\S+)$/m)?.[1];
    if (!base) throw new Error(`the fixture PC printed no address: ${printed}`);
    browser = await launchBrowser();
    const page = await browser.newPage({ viewport: { width: 1320, height: 860 } });
    await page.goto(base);
    await page.getByTestId('first-run').waitFor();
    await shot(page, 'first-run');
    await page.getByTestId('first-run-skip').click();
    await page.getByTestId('first-run').waitFor({ state: 'detached' });
    // The hardware and the games are found in the background.
    await page.waitForFunction(async () => {
      const s = await (await fetch('/api/state')).json();
      return s.ready && s.games_done;
    }, null, { timeout: 120000 });
    await page.reload();
    // The README shows this one: the PC's score, not the waiting line.
    await page.getByTestId('home-score').waitFor();
    await shot(page, 'home');

    // Твики: apply one, see it marked, roll everything back with the red arrow.
    await page.goto(base + '#/tweaks');
    const box = page.getByTestId('tweak-game_mode');
    await box.waitFor();
    await shot(page, 'tweaks');
    await box.check();
    await page.getByTestId('tweaks-apply').click();
    await page.getByTestId('tweaks-result').waitFor();
    await page.waitForFunction(async () => {
      const s = await (await fetch('/api/state')).json();
      return s.tweaks.find((t) => t.id === 'game_mode').applied;
    });
    await page.waitForTimeout(500);
    const row = page.locator('li').filter({ has: page.getByTestId('tweak-game_mode') }).last();
    ok((await row.innerText()).includes('Включено'), 'a tweak applied from the Tweaks screen is marked «Включено»');
    await shot(page, 'tweaks-applied');
    await page.getByTestId('rollback').click();
    await page.getByTestId('rollback-confirm').click();
    await page.getByTestId('rollback').waitFor({ state: 'detached', timeout: 60000 });
    const rolled = await page.evaluate(async () => (await fetch('/api/state')).json());
    ok(!rolled.tweaks.find((t) => t.id === 'game_mode').applied && !rolled.has_backup, 'the red arrow rolled everything back');

    // Мой ПК: the detected card, the ladder, live usage.
    await page.goto(base + '#/pc');
    await page.getByTestId('pc-screen').waitFor();
    ok((await page.getByTestId('pc-gpu-name').innerText()).includes('RTX 3060'), 'Мой ПК shows the NVIDIA card');
    await page.getByTestId('pc-ladder').waitFor();
    await page.getByTestId('usage-cpu').waitFor();
    await page.waitForTimeout(2500);
    await shot(page, 'pc');

    // Игры: the catalogue, and the user's own FPS for an installed game.
    await page.goto(base + '#/games');
    await page.getByTestId('catalog-row-730').waitFor();
    await shot(page, 'games');
    await page.getByTestId('catalog-search').fill('Counter');
    await page.getByTestId('fps-fix-open-steam:730').click();
    await page.getByTestId('fps-fix-input').fill('300');
    await page.getByTestId('fps-fix-submit').click();
    await page.waitForFunction(async () => {
      const s = await (await fetch('/api/state')).json();
      return s.games.find((g) => g.id === 'steam:730')?.fps?.fixed === true;
    });
    await page.waitForTimeout(800);
    ok((await page.getByTestId('catalog-row-730').innerText()).includes('ваш замер'), 'the corrected figure is marked as the user\'s own');
    await shot(page, 'games-fixed');

    // Библиотека and a game page with a per-file preset.
    await page.goto(base + '#/library');
    await page.getByTestId('library-screen').waitFor();
    await page.getByTestId('game-card-steam:730').waitFor();
    await shot(page, 'library');
    await page.getByTestId('game-card-steam:730').getByRole('link').first().click().catch(async () => {
      await page.goto(base + '#/library/' + encodeURIComponent('steam:730'));
    });
    await page.getByTestId('game-page').waitFor();
    await page.getByTestId('exe-row-0').waitFor();
    await page.getByTestId('preset-fps-0').click();
    await page.getByTestId('preset-confirm').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="exe-preset-0"]')?.textContent?.includes('Максимум FPS'));
    ok(true, 'a preset applied on the game page shows on its file');
    await shot(page, 'game-page');
    await page.getByTestId('preset-reset-0').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="exe-preset-0"]')?.textContent?.includes('не настроена'));
    ok(true, 'the preset reset');
    await page.evaluate(async (token) => {
      await fetch('/api/restore_all', { method: 'POST', headers: { 'X-Vorlix-Token': token }, body: '{}' });
    }, await page.evaluate(() => document.querySelector('meta[name="vorlix-token"]').content));

    // Each later screen brings its own flow as tests/e2e/screens/<name>.mjs: a default export
    // async ({ page, base, shot, ok }) run here on the same fixture PC, in file-name order.
    const screens = path.join(root, 'tests', 'e2e', 'screens');
    const flows = existsSync(screens) ? readdirSync(screens).filter((f) => f.endsWith('.mjs')).sort() : [];
    for (const file of flows) {
      const flow = await import(pathToFileURL(path.join(screens, file)).href);
      await flow.default({ page, base, shot, ok });
    }
  } catch (e) {
    fail(e.stack || String(e));
  } finally {
    if (browser) await browser.close().catch(() => {});
    try { server.stdin.end(); } catch {}
    const end = Date.now() + 60000;
    while (server.exitCode === null && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
    if (server.exitCode === null) {
      try { process.kill(-server.pid, 'SIGKILL'); } catch {}
    }
  }
}

await linuxPart();
await winePart();
