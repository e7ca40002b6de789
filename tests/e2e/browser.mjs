// Browser test: headless Chromium (Debian's, found on PATH) against the running Linux
// program: the page loads in Russian, its pings are accepted with the token, and closing
// it ends the program within the goodbye rule's window. Then the Windows build under Wine
// on the fixture PC: every screen's main flow by clicking, each screen at three window
// sizes with an accessibility check (axe-core), the library with 300 generated games.
// Screenshots go to build/screenshots.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromiumPath, root } from './browser_support.mjs';

const require = createRequire(path.join(root, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

const shots = path.join(root, 'build', 'screenshots');
mkdirSync(shots, { recursive: true });

function fail(msg) {
  console.error(`browser test: ${msg}`);
  process.exitCode = 1;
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

// The loopback address a process of ours listens on, from the socket table.
async function listeningAddress(pid, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      const table = execFileSync('ss', ['-ltnpH']).toString();
      const line = table.split('\n').find((l) => l.includes(`pid=${pid},`) && l.includes('127.0.0.1:'));
      const port = line?.match(/127\.0\.0\.1:(\d+)/)?.[1];
      if (port) return `http://127.0.0.1:${port}/`;
    } catch {}
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`process ${pid} is not listening`);
}

async function linuxPart() {
const exe = path.join(root, 'build', 'linux', 'vorlix');
// No browser of its own: PATH without Edge or Chrome, so the program waits for this page.
const program = spawn(exe, [], { env: { ...process.env, DISPLAY: '' }, stdio: 'ignore', detached: true });
let exited = null;
program.on('exit', (code) => (exited = { code, at: Date.now() }));
let browser;
try {
  // The port it listens on: another program on the machine may hold 47823, and then it
  // serves on another one.
  const base = await listeningAddress(program.pid, 30000);
  await waitForServer(base + 'api/version', 30000);
  browser = await launchBrowser();
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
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

// As browser_support's, with frames made as fast as they can be.
function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    // Frames as fast as they can be made, so a frame's time measures the page's own work
    // rather than the display's refresh.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-frame-rate-limit', '--disable-gpu-vsync'],
  });
}

const SIZES = [[1280, 800], [1920, 1080], [900, 700]];
const GENERATED = 300;
const axeSource = path.join(root, 'ui', 'node_modules', 'axe-core', 'axe.min.js');

// 300 Steam games in the fixture PC's Steam folder: manifests only (sizes come from
// them, never from the folders), some with long names. The fixture's undo removes the
// whole Steam folder afterwards.
function writeGeneratedGames() {
  const prefix = process.env.WINEPREFIX || path.join(root, 'build', 'windows', 'wineprefix');
  const apps = path.join(prefix, 'drive_c', 'Program Files (x86)', 'Steam', 'steamapps');
  mkdirSync(apps, { recursive: true });
  for (let i = 1; i <= GENERATED; i++) {
    const appid = 2000000 + i;
    const name = i % 25 === 0
      ? `Очень длинное название сгенерированной игры номер ${i}: Расширенное издание с дополнениями`
      : `Тестовая игра ${String(i).padStart(3, '0')}`;
    const size = (1 + (i * 7919) % 120) * 1024 ** 3;
    writeFileSync(path.join(apps, `appmanifest_${appid}.acf`),
      `"AppState"\n{\n\t"appid"\t\t"${appid}"\n\t"name"\t\t"${name}"\n\t"StateFlags"\t\t"4"\n` +
      `\t"installdir"\t\t"Generated${i}"\n\t"SizeOnDisk"\t\t"${size}"\n}\n`);
  }
}

// The frame time is a figure to read, not a gate: on a loaded or two-core machine a software
// renderer misses 16 ms now and then. What fails the test is a scroll that is plainly
// broken (every card laid out on each frame runs to several frames' time).
const FRAME_TARGET_MS = 16;
const FRAME_BROKEN_MS = 50;
function smooth(frames, what) {
  const text = `the ${what} scrolls at ${frames.median.toFixed(1)} ms a frame at the median (${frames.frames} frames, worst ${frames.worst.toFixed(1)} ms; target ${FRAME_TARGET_MS} ms)`;
  if (frames.median >= FRAME_BROKEN_MS) fail(text);
  else console.log(`  ${frames.median < FRAME_TARGET_MS ? 'ok' : 'slow'}: ${text}`);
}

// Of the frames in a scroll, the median time between frames in ms: the best of three
// passes from the top, since other work on a shared machine can stall any one of them.
async function scrollFrames(page, selector) {
  let best = null;
  for (let pass = 0; pass < 3; pass++) {
    await page.locator(selector).evaluate((el) => (el.scrollTop = 0));
    await page.waitForTimeout(300);
    const one = await scrollPass(page, selector);
    if (!best || one.median < best.median) best = one;
  }
  return best;
}

async function scrollPass(page, selector) {
  return page.evaluate(async (sel) => {
    const area = document.querySelector(sel);
    // Read once: reading the layout inside the loop would force a layout every frame
    // that a real scroll does not have.
    const max = area.scrollHeight - area.clientHeight;
    const times = [];
    let last = performance.now();
    let at = area.scrollTop;
    await new Promise((done) => {
      const step = (now) => {
        times.push(now - last);
        last = now;
        at += 60;
        area.scrollTop = at;
        if (times.length < 150 && at < max) requestAnimationFrame(step);
        else done();
      };
      requestAnimationFrame(step);
    });
    times.shift();
    times.sort((a, b) => a - b);
    return { median: times[Math.floor(times.length / 2)], frames: times.length, worst: times.at(-1) };
  }, selector);
}

// The Windows build under Wine on the fixture PC (an RTX 3060 and a Ryzen 5 5600X through
// the stub PowerShell, a Steam library and other launchers' games), where tweaks reach a
// real registry: every screen's main flow by clicking, with screenshots of each.
async function winePart() {
  const server = spawn('python3', [path.join(root, 'tests', 'e2e', 'e2e.py'), 'serve_fixture_pc'], {
    stdio: ['pipe', 'pipe', 'inherit'],
    detached: true,
  });
  let printed = '';
  server.stdout.on('data', (d) => (printed += d.toString()));
  let browser;
  const ok = (cond, what) => (cond ? console.log(`  ok: ${what}`) : fail(what));
  const shot = async (page, name) => {
    await page.screenshot({ path: path.join(shots, `${name}.png`) });
    console.log(`  ok: screenshot build/screenshots/${name}.png`);
  };
  const state = (page) => page.evaluate(async () => (await fetch('/api/state')).json());
  const token = (page) => page.evaluate(() => document.querySelector('meta[name="vorlix-token"]').content);
  const post = async (page, route, body = {}) =>
    page.evaluate(async ([r, b, t]) => (await fetch(r, { method: 'POST', headers: { 'X-Vorlix-Token': t }, body: JSON.stringify(b) })).json(),
      [route, body, await token(page)]);
  // Polls the program's state until test(state, arg) holds; the test runs here, not in
  // the page, so it is checked for real rather than as a promise that is always truthy.
  const until = async (page, test, arg, timeout = 60000) => {
    const end = Date.now() + timeout;
    for (;;) {
      const s = await state(page);
      if (test(s, arg)) return s;
      if (Date.now() > end) throw new Error(`timed out waiting for ${test}`);
      await page.waitForTimeout(300);
    }
  };

  // No serious or critical accessibility violation on the screen as it is.
  const axe = async (page, name) => {
    if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeSource });
    const found = await page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ['violations'] });
      return result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
    });
    ok(found.length === 0, `${name}: no serious or critical accessibility violations${found.length ? `: ${found.join('; ')}` : ''}`);
  };
  // A screen at every size, then back to the first one for the flow that follows.
  const everySize = async (page, name) => {
    await axe(page, name);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(250);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
      ok(!overflow, `${name} at ${width}×${height} does not scroll sideways`);
      await shot(page, `${name}-${width}x${height}`);
    }
    await page.setViewportSize({ width: SIZES[0][0], height: SIZES[0][1] });
  };

  try {
    const end = Date.now() + 240000;
    while (!/^URL (\S+)$/m.test(printed) && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
    const base = printed.match(/^URL (\S+)$/m)?.[1];
    if (!base) throw new Error(`the fixture PC printed no address: ${printed}`);
    browser = await launchBrowser();
    const context = await browser.newContext({ viewport: { width: SIZES[0][0], height: SIZES[0][1] } });
    // Nothing leaves the machine: artwork the program redirects to Steam's CDN fails at
    // once and the initials tile stands in.
    const local = new URL(base).host;
    await context.route((url) => url.host !== local, (route) => route.abort());
    const page = await context.newPage();
    await page.goto(base);
    await page.getByTestId('first-run').waitFor();
    await shot(page, 'first-run');
    await axe(page, 'first run');
    await page.getByTestId('first-run-skip').click();
    await page.getByTestId('first-run').waitFor({ state: 'detached' });
    // The hardware and the games are found in the background.
    await until(page, (s) => s.ready && s.games_done, null, 120000);

    // The library of 300 generated games, found by a rescan.
    writeGeneratedGames();
    ok((await post(page, '/api/games/rescan')).ok === true, 'a rescan started for the generated games');
    await until(page, (s, n) => s.games_done && s.games.length >= n, GENERATED, 180000);
    await page.reload();

    // Главная: the recommended set in one confirmed action, then its undo.
    await page.getByTestId('home-optimize').waitFor();
    await everySize(page, 'home');
    await page.getByTestId('home-restore-point').uncheck();
    const offered = (await page.getByTestId('home-optimize-list').innerText()).split('\n').filter(Boolean);
    await page.getByTestId('home-optimize').click();
    await page.getByTestId('tweaks-confirm').click();
    await page.getByTestId('home-optimize-result').waitFor({ timeout: 60000 });
    const afterOptimise = await state(page);
    const recommended = afterOptimise.tweaks.filter((t) => t.applied && t.revertible).map((t) => t.id);
    ok(recommended.length > 0 && offered.length > 0, `the recommended set was applied (${recommended.join(', ')})`);
    await shot(page, 'home-optimised');
    await page.getByTestId('home-optimize-undo').click();
    await until(page, (s, ids) => s.tweaks.every((t) => !ids.includes(t.id) || !t.applied), recommended);
    ok(true, 'the recommended set was rolled back from the home screen');

    // Твики: a switch turned on and off through the bar; toasts keep clear of the bar.
    await page.goto(base + '#/tweaks');
    const box = page.getByTestId('tweak-game_mode');
    await box.waitFor();
    await everySize(page, 'tweaks');
    await box.check();
    ok((await page.getByTestId('tweaks-apply').innerText()).includes('(1)'), 'a switched tweak is a pending change in the bar');
    await page.getByTestId('tweaks-apply').click();
    await page.getByTestId('tweaks-result').waitFor();
    await until(page, (s) => s.tweaks.find((t) => t.id === 'game_mode').applied);
    await page.waitForTimeout(500);
    const row = page.locator('li').filter({ has: page.getByTestId('tweak-game_mode') }).last();
    ok((await row.innerText()).includes('Включено'), 'a tweak applied from the Tweaks screen is marked «Включено»');
    await shot(page, 'tweaks-applied');
    await box.uncheck();
    await page.getByTestId('tweaks-apply').click();
    await until(page, (s) => !s.tweaks.find((t) => t.id === 'game_mode').applied);
    ok(true, 'the same switch turned off through the bar reverted it');
    await box.check();
    await page.getByTestId('tweaks-apply').click();
    await until(page, (s) => s.tweaks.find((t) => t.id === 'game_mode').applied);
    await page.getByTestId('rollback').click();
    await page.getByTestId('rollback-confirm').click();
    await page.locator('.toast').first().waitFor({ timeout: 60000 });
    const geometry = await page.evaluate(() => {
      const bar = document.querySelector('.action-bar').getBoundingClientRect();
      return [...document.querySelectorAll('.toast')].map((t) => t.getBoundingClientRect()).map((t) => ({
        overlaps: t.bottom > bar.top && t.top < bar.bottom && t.right > bar.left && t.left < bar.right,
      }));
    });
    ok(geometry.length > 0 && geometry.every((g) => !g.overlaps), 'toasts stand clear of the action bar');
    await shot(page, 'tweaks-toast');
    await page.getByTestId('rollback').waitFor({ state: 'detached', timeout: 60000 });
    const rolled = await state(page);
    ok(!rolled.tweaks.find((t) => t.id === 'game_mode').applied && !rolled.has_backup, 'the red arrow rolled everything back');

    // Мой ПК: the detected card, the ladder, live usage and its chart.
    await page.goto(base + '#/pc');
    await page.getByTestId('pc-screen').waitFor();
    ok((await page.getByTestId('pc-gpu-name').innerText()).includes('RTX 3060'), 'Мой ПК shows the NVIDIA card');
    await page.getByTestId('pc-ladder').waitFor();
    await page.getByTestId('usage-cpu').waitFor();
    await page.waitForTimeout(4500);
    ok(await page.locator('[data-testid="usage-chart"] canvas').count() > 0, 'the load chart is drawn');
    await everySize(page, 'pc');

    // Игры: the catalogue, and the user's own FPS for an installed game.
    await page.goto(base + '#/games');
    await page.getByTestId('catalog-row-730').waitFor();
    await everySize(page, 'games');
    await page.getByTestId('catalog-search').fill('Counter');
    await page.getByTestId('fps-fix-open-steam:730').click();
    await page.getByTestId('fps-fix-input').fill('300');
    await page.getByTestId('fps-fix-submit').click();
    await until(page, (s) => s.games.find((g) => g.id === 'steam:730')?.fps?.fixed === true);
    await page.waitForTimeout(800);
    ok((await page.getByTestId('catalog-row-730').innerText()).includes('ваш замер'), 'the corrected figure is marked as the user\'s own');
    await shot(page, 'games-fixed');

    // Библиотека: 300 games in the grid and in the list, sorted, filtered and scrolled.
    await page.goto(base + '#/library');
    await page.getByTestId('game-card-steam:730').waitFor();
    const cards = await page.locator('[data-testid^="game-card-"]').count();
    ok(cards >= GENERATED, `the grid lists the generated games (${cards} cards)`);
    await everySize(page, 'library');
    let frames = await scrollFrames(page, '#screen');
    smooth(frames, 'grid');
    await page.getByTestId('library-view-list').click();
    await page.getByTestId('library-table').waitFor();
    await page.getByTestId('library-sort').selectOption('size');
    ok(page.url().includes('sort=size') && page.url().includes('view=list'), 'the view and the sort are in the address');
    await page.locator('#screen').evaluate((el) => (el.scrollTop = 0));
    await everySize(page, 'library-list');
    frames = await scrollFrames(page, '#screen');
    smooth(frames, 'list');
    const sizes = await page.locator('[data-testid^="game-row-"] td:nth-child(3)').evaluateAll((cells) =>
      cells.slice(0, 20).map((c) => parseFloat(c.textContent.replace(',', '.').replace(/\s/g, '')) || 0));
    ok(sizes.every((v, i) => i === 0 || sizes[i - 1] >= v), 'the list is sorted by size, largest first');
    await page.getByTestId('library-search').fill('тестовая игра 299');
    await page.waitForTimeout(300);
    const filtered = await page.locator('[data-testid^="game-row-"]').count();
    ok(filtered === 1, `the search filters the list (${filtered} rows for «тестовая игра 299»)`);
    await shot(page, 'library-filtered');
    await page.getByTestId('library-search').fill('');

    // A game page with a per-file preset, and back to the same view.
    await page.getByTestId('library-view-grid').click();
    await page.getByTestId('game-card-steam:730').getByRole('link').first().click();
    await page.getByTestId('game-page').waitFor();
    await page.getByTestId('exe-row-0').waitFor();
    await page.getByTestId('preset-fps-0').click();
    await page.getByTestId('preset-confirm').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="exe-preset-0"]')?.textContent?.includes('Максимум FPS'));
    ok(true, 'a preset applied on the game page shows on its file');
    await everySize(page, 'game-page');
    await page.getByTestId('preset-reset-0').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="exe-preset-0"]')?.textContent?.includes('не настроена'));
    ok(true, 'the preset reset');
    await page.goBack();
    await page.getByTestId('library-grid').waitFor();
    ok(page.url().includes('sort=size'), 'back from a game returns to the same view of the library');
    await post(page, '/api/restore_all');

    // Each later screen brings its own flow as tests/e2e/screens/<name>.mjs: a default export
    // async ({ page, base, shot, ok, everySize, axe, post, until }) run here on the same
    // fixture PC, in file-name order.
    const screens = path.join(root, 'tests', 'e2e', 'screens');
    const flows = existsSync(screens) ? readdirSync(screens).filter((f) => f.endsWith('.mjs')).sort() : [];
    for (const file of flows) {
      const flow = await import(pathToFileURL(path.join(screens, file)).href);
      const started = Date.now();
      await flow.default({ page, base, shot, ok, everySize, axe, post, until });
      console.log(`  (${file}: ${((Date.now() - started) / 1000).toFixed(1)} s)`);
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

// Each part's time, so a slow machine shows where its minutes went.
for (const [name, part] of [['Linux part', linuxPart], ['Wine part', winePart]]) {
  const started = Date.now();
  await part();
  console.log(`  (${name}: ${((Date.now() - started) / 1000).toFixed(1)} s)`);
}
