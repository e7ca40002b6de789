// «Рейтинг» and «Ассистент» in the window, on a second program signed in on the backend's
// local stand-in (tests/e2e/board.py serve): the top list with this user's row marked and
// the local best, a submit that is not higher, the assistant's answer with the quota left, the
// used-up quota, and the sign-in offer once signed out.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export default async ({ page, shot, ok, axe }) => {
  const server = spawn('python3', [path.join(here, '..', 'board.py'), 'serve'], { stdio: ['pipe', 'pipe', 'inherit'], detached: true });
  let printed = '';
  server.stdout.on('data', (d) => (printed += d.toString()));
  try {
    const end = Date.now() + 180000;
    while (!/BACKEND (\S+)/.test(printed) && Date.now() < end && server.exitCode === null) await new Promise((r) => setTimeout(r, 200));
    const line = (key) => new RegExp(`${key} (\\S+)`).exec(printed)?.[1];
    ok(line('BACKEND') !== undefined, 'the signed-in program on the backend stand-in started');
    const base = line('URL');
    const backend = line('BACKEND');
    const context = await page.context().browser().newContext({ viewport: { width: 1280, height: 800 } });
    const web = await context.newPage();
    const post = (p) =>
      web.evaluate(async (p) => {
        const t = document.querySelector('meta[name="vorlix-token"]').content;
        return (await fetch(p, { method: 'POST', headers: { 'X-Vorlix-Token': t }, body: '{}' })).json();
      }, p);
    try {
      await web.goto(base);
      await post('/api/skip_backup');
      await web.goto(base + '#/board');
      await web.reload();
      await web.getByTestId('board-table').waitFor({ timeout: 60000 });
      const me = web.getByTestId('board-me');
      // The sign-in sent the best result of this PC (the quick benchmark of «Тест ПК»).
      for (const stop = Date.now() + 30000; (await me.count()) === 0 && Date.now() < stop; ) {
        await new Promise((r) => setTimeout(r, 1000));
        await web.getByTestId('board-refresh').click();
      }
      ok((await me.count()) === 1 && (await me.innerText()).includes('Вы'), 'this user\'s row is marked');
      ok((await web.getByTestId('board-row').count()) === 2, 'the other players are listed');
      ok((await web.getByTestId('board-local').innerText()).includes('Лучший игровой балл'), 'the local best is shown');
      await web.getByTestId('board-submit').click();
      await web.getByTestId('board-sent').waitFor({ timeout: 30000 });
      ok((await web.getByTestId('board-sent').innerText()).includes('не ниже'), 'the same result is not sent again');
      await axe(web, 'board');
      await shot(web, 'board');

      await web.goto(base + '#/assistant');
      await web.getByTestId('assistant-input').waitFor({ timeout: 30000 });
      await web.getByTestId('assistant-input').fill('Как поднять FPS в CS2?');
      await web.getByTestId('assistant-send').click();
      await web.getByTestId('assistant-assistant').waitFor({ timeout: 60000 });
      ok((await web.getByTestId('assistant-quota').innerText()).includes('из 20'), 'the answer comes with the quota left');
      await axe(web, 'assistant');
      await shot(web, 'assistant');
      await fetch(backend + '/__switch', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ quota_full: true }) });
      await web.getByTestId('assistant-input').fill('И ещё вопрос');
      await web.getByTestId('assistant-send').click();
      await web.getByTestId('assistant-error').waitFor({ timeout: 60000 });
      ok((await web.getByTestId('assistant-error').innerText()).includes('закончились'), 'the used-up quota is said in words');
      await shot(web, 'assistant-limit');

      await post('/api/auth/logout');
      await web.goto(base + '#/board');
      await web.goto(base + '#/assistant');
      await web.getByTestId('assistant-login').waitFor({ timeout: 30000 });
      ok(true, 'signed out, the assistant offers the sign-in');
      await shot(web, 'assistant-login');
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
