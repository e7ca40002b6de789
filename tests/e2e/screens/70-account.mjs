// «Аккаунт» in the window: sign-up with the confirmation notice, e-mail sign-in and
// sign-out, and the Discord sign-in through the local callback with the avatar, on a second
// program whose config.json points at the backend's local stand-in (tests/e2e/auth.py serve).
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freshPage, secondProgram } from '../browser_support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const USER = ['pat@example.org', 'password-1'];

// The authorize addresses the stub browser was given so far (it opens the program's window
// too: there is no other browser in the prefix).
function opened(stubs) {
  const file = path.join(stubs, 'calls.jsonl');
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean)
    .flatMap((line) => JSON.parse(line).args).filter((a) => a.includes('/auth/v1/authorize?'));
}

export default async ({ page, shot, ok, axe }) => {
  const program = await secondProgram(path.join(here, '..', 'auth.py'), 'STUBS');
  try {
    ok(program.started, 'the program on the backend stand-in started');
    const base = program.value('URL');
    const backend = program.value('BACKEND');
    const stubs = program.value('STUBS');
    const { context, page: web } = await freshPage(page.context().browser(), base);
    try {
      await web.goto(base + '#/account');
      await web.reload();
      await web.getByTestId('account-email-form').waitFor({ timeout: 60000 });
      await axe(web, 'account');
      await shot(web, 'account');

      await fetch(backend + '/__switch', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ confirm_signup: true }) });
      await web.getByTestId('account-mode-signup').click();
      await web.getByTestId('account-email').fill('new.player@example.org');
      await web.getByTestId('account-password').fill('long-password');
      await web.getByTestId('account-submit').click();
      await web.getByTestId('account-notice').waitFor({ timeout: 30000 });
      ok((await web.getByTestId('account-notice').innerText()).includes('new.player@example.org'), 'a sign-up that needs confirming says so');
      await shot(web, 'account-signup');

      await web.getByTestId('account-email').fill(USER[0]);
      await web.getByTestId('account-password').fill(USER[1]);
      await web.getByTestId('account-submit').click();
      await web.getByTestId('account-user').waitFor({ timeout: 30000 });
      ok((await web.getByTestId('account-user').innerText()).includes(USER[0]), 'signed in by e-mail');
      await shot(web, 'account-email-user');
      await web.getByTestId('account-logout').click();
      await web.getByTestId('account-discord').waitFor({ timeout: 30000 });
      ok(true, 'signed out');

      await web.getByTestId('account-discord').click();
      await web.getByTestId('account-discord-waiting').waitFor({ timeout: 30000 });
      let urls = [];
      for (const stop = Date.now() + 30000; urls.length === 0 && Date.now() < stop; ) {
        urls = opened(stubs);
        if (urls.length === 0) await new Promise((r) => setTimeout(r, 300));
      }
      ok(urls.length === 1 && urls[0].startsWith(backend + '/auth/v1/authorize?'), 'the sign-in went to the user\'s browser');
      await shot(web, 'account-discord-waiting');
      // The browser the user signs in with: the service sends it back with a code.
      const back = await fetch(urls[0], { redirect: 'manual' });
      const location = new URL(back.headers.get('location'));
      ok(back.status === 302 && location.pathname === '/auth/callback', 'the service sends the browser back to the callback');
      const tab = await context.newPage();
      await tab.goto(base + 'auth/callback' + location.search);
      ok((await tab.locator('h2').innerText()) === 'Вход выполнен!', 'the callback page says signed in');
      await shot(tab, 'auth-callback');
      await tab.close().catch(() => {});

      await web.getByTestId('account-user').waitFor({ timeout: 30000 });
      const shown = await web.getByTestId('account-user').innerText();
      ok(shown.includes('Тестовый Игрок') && shown.includes('@tester'), 'the screen shows the Discord user');
      await web.waitForFunction(() => document.querySelector('[data-testid="account-avatar"]')?.naturalWidth > 0, null, { timeout: 30000 });
      ok(true, 'with the avatar');
      await shot(web, 'account-discord');
    } finally {
      await context.close();
    }
  } finally {
    await program.stop();
  }
};
