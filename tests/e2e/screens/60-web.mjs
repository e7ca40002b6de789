// The outside web services in the window: the store search with its estimate, «Новости»
// and the update dialog, on a second program whose config.json points at local fakes
// (tests/e2e/web_services.py serve), so nothing leaves 127.0.0.1.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export default async ({ page, shot, ok }) => {
  const server = spawn('python3', [path.join(here, '..', 'web_services.py'), 'serve'], {
    stdio: ['pipe', 'pipe', 'inherit'],
    detached: true,
  });
  let printed = '';
  server.stdout.on('data', (d) => (printed += d.toString()));
  try {
    const end = Date.now() + 120000;
    while (!/URL (\S+)/.test(printed) && Date.now() < end && server.exitCode === null) await new Promise((r) => setTimeout(r, 200));
    const m = /URL (\S+)/.exec(printed);
    ok(m !== null, 'the program on the fake web services started');
    const base = m[1];
    const context = await page.context().browser().newContext({ viewport: { width: 1280, height: 800 } });
    const web = await context.newPage();
    try {
      // The first-run backup step is not what this flow is about.
      await web.goto(base);
      await web.evaluate(async () => {
        const t = document.querySelector('meta[name="vorlix-token"]').content;
        await fetch('/api/skip_backup', { method: 'POST', headers: { 'X-Vorlix-Token': t }, body: '{}' });
      });
      await web.goto(base + '#/games');
      await web.reload();
      await web.getByTestId('store-search').fill('Portal 2');
      await web.getByTestId('store-results').waitFor({ timeout: 30000 });
      await web.getByRole('button', { name: 'Portal 2', exact: true }).click();
      await web.getByTestId('store-estimate').waitFor({ timeout: 30000 });
      const estimate = await web.getByTestId('store-estimate').innerText();
      ok(estimate.includes('GTX 1060') && estimate.includes('i5-4460'), 'the store search shows the estimate with its requirement texts');
      await shot(web, 'web-search');

      await web.goto(base + '#/news');
      await web.getByTestId('news-list').waitFor({ timeout: 60000 });
      const cards = await web.locator('.news-card').count();
      ok(cards === 12, `«Новости» lists the feed's items (${cards})`);
      ok((await web.locator('.news-card').first().innerText()).includes('Новость 0 & патч'), 'the newest item first, its title plain');
      await shot(web, 'web-news');

      await web.goto(base + '#/home');
      await web.getByTestId('update-open').click({ timeout: 60000 });
      await web.getByTestId('update-dialog').waitFor();
      ok((await web.getByTestId('update-dialog').innerText()).includes('новое'), 'the update dialog shows what is new');
      await web.getByTestId('update-install').click();
      await web.getByTestId('update-error').waitFor({ timeout: 60000 });
      ok((await web.getByTestId('update-error').innerText()).startsWith('Не совпала контрольная сумма'), 'a wrong digest is shown in Russian');
      await shot(web, 'web-update');
    } finally {
      await context.close();
    }
  } finally {
    try { server.stdin.end(); } catch {}
    const end = Date.now() + 60000;
    while (server.exitCode === null && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
    if (server.exitCode === null) {
      try { process.kill(-server.pid, 'SIGKILL'); } catch {}
    }
  }
};
