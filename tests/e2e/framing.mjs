// Browser test: no other site can show the program in a frame. A decoy page on another
// origin frames the running Linux program (the server must refuse: the frame never holds the
// program's page and its token), and frames a copy of the front-end served from the decoy's
// own origin (the front-end must see it is not the top window and render and send nothing).
import { spawn } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launchBrowser, root } from './browser_support.mjs';

const web = path.join(root, 'build', 'linux', 'web');

let failed = false;
const fail = (msg) => {
  console.error(`framing test: ${msg}`);
  failed = true;
};
const ok = (cond, what) => (cond ? console.log(`  ok: ${what}`) : fail(what));

const program = spawn(path.join(root, 'build', 'linux', 'vorlix'), ['--no-watch'], {
  env: { ...process.env, DISPLAY: '' },
  stdio: ['pipe', 'pipe', 'ignore'],
  detached: true,
});
let printed = '';
program.stdout.on('data', (d) => (printed += d.toString()));

let decoy;
let browser;
try {
  const end = Date.now() + 30000;
  while (!/http:\/\/127\.0\.0\.1:\d+\//.test(printed) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
  const programUrl = printed.match(/http:\/\/127\.0\.0\.1:\d+\//)?.[0];
  if (!programUrl) throw new Error(`the program printed no address: ${printed}`);
  const index = await (await fetch(programUrl)).text();

  // The decoy: its own origin (another port), a page that frames the program and a copy of
  // the front-end's files.
  decoy = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/decoy') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(`<html><body><iframe id="real" src="${programUrl}"></iframe><iframe id="copy" src="/"></iframe></body></html>`);
    } else if (url.pathname === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(index);
    } else {
      const file = path.join(web, path.normalize(url.pathname));
      if (!file.startsWith(web) || !existsSync(file)) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': file.endsWith('.js') ? 'application/javascript' : file.endsWith('.css') ? 'text/css' : 'application/octet-stream' });
      res.end(readFileSync(file));
    }
  });
  await new Promise((r) => decoy.listen(0, '127.0.0.1', r));
  const decoyUrl = `http://localhost:${decoy.address().port}/decoy`;

  browser = await launchBrowser();
  const page = await browser.newPage();
  const calls = [];
  page.on('request', (r) => {
    if (r.method() === 'POST') calls.push(r.url());
  });
  await page.goto(decoyUrl);
  await page.waitForTimeout(3000);

  const frames = page.frames().filter((f) => f !== page.mainFrame());
  const real = frames.find((f) => !f.url().startsWith('http://localhost:'));
  const realUrl = real ? real.url() : '(none)';
  ok(!realUrl.startsWith(programUrl), `the program's page does not load in another site's frame (${realUrl})`);

  const copy = frames.find((f) => f.url().startsWith('http://localhost:'));
  const children = copy ? await copy.evaluate(() => document.getElementById('app')?.childElementCount ?? -1) : -1;
  ok(children === 0, `a framed copy of the front-end renders nothing (${children} elements)`);
  ok(calls.length === 0, `nothing is sent from the frames (${JSON.stringify(calls)})`);
} catch (e) {
  fail(e.stack || String(e));
} finally {
  if (browser) await browser.close().catch(() => {});
  if (decoy) decoy.close();
  try {
    process.kill(-program.pid, 'SIGKILL');
  } catch {}
}
process.exit(failed ? 1 : 0);
