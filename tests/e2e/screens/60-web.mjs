// The outside web services in the window: the store search with its estimate, «Новости»
// and the update dialog, on a second program whose config.json points at local fakes
// (tests/e2e/web_services.py serve), so nothing leaves 127.0.0.1.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freshPage, secondProgram } from '../browser_support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

export default async ({ page, shot, ok }) => {
  const program = await secondProgram(path.join(here, '..', 'web_services.py'));
  try {
    ok(program.started, 'the program on the fake web services started');
    const base = program.value('URL');
    const { context, page: web } = await freshPage(page.context().browser(), base);
    try {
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
    await program.stop();
  }
};
