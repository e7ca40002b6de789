// Toasts on every screen of the menu: none covers an action bar or a primary button, with
// the screen at its top and scrolled to its end, in a wide and in a narrow window. The toast
// comes from the red arrow, whose request is answered here, so nothing is rolled back
// between screens; the real roll-back runs at the end.
const OBSTACLES = '.action-bar, .btn--primary';

export default async ({ page, base, ok, post, until, shot }) => {
  await post(page, '/api/tweaks', { enable: ['game_mode'], disable: [] });
  await until(page, (s) => s.has_backup);
  const answered = (route) =>
    route.fulfill({ contentType: 'application/json; charset=utf-8', body: JSON.stringify({ ok: true, count: 1, error: '' }) });
  await page.route('**/api/restore_all', answered);
  // Whatever happens, the tweak goes again: the Wine prefix outlives this run.
  try {
    // A new load of the page, so its copy of the state knows of the journal.
    await page.goto(base + '#/');
    await page.reload();
    await page.getByTestId('rollback').waitFor();
    const screens = await page.$$eval('nav a[href^="#/"]', (links) => [...new Set(links.map((a) => a.getAttribute('href')))]);
    ok(screens.length > 5, `the menu lists the screens (${screens.join(' ')})`);

    for (const [width, height] of [[1280, 800], [900, 700]]) {
      await page.setViewportSize({ width, height });
      for (const href of screens) {
        await page.goto(base + href);
        await page.locator('#screen h1').first().waitFor();
        await page.waitForTimeout(500);
        for (const end of [false, true]) {
          if (end) await page.evaluate(() => document.getElementById('screen').scrollTo(0, 1e6));
          await page.getByTestId('rollback').click();
          await page.getByTestId('rollback-confirm').click();
          await page.locator('.toast').first().waitFor();
          // The toaster finds its place on the next frame.
          await page.waitForTimeout(200);
          const clashes = await page.evaluate((selector) => {
            const inView = (r) => r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < window.innerHeight;
            const toasts = [...document.querySelectorAll('.toast')].map((t) => t.getBoundingClientRect());
            const out = [];
            for (const e of document.querySelectorAll(selector)) {
              const r = e.getBoundingClientRect();
              if (!inView(r)) continue;
              if (toasts.some((t) => t.bottom > r.top && t.top < r.bottom && t.right > r.left && t.left < r.right))
                out.push((e.textContent || e.className).trim().slice(0, 40));
            }
            return out;
          }, OBSTACLES);
          const where = `${href} at ${width}×${height}${end ? ', scrolled to its end' : ''}`;
          if (clashes.length) await shot(page, `toast-clash-${href.replace(/\W+/g, '')}-${width}`);
          ok(clashes.length === 0, `toasts on ${where} cover no primary button${clashes.length ? ': ' + clashes.join('; ') : ''}`);
          for (const close of await page.locator('.toast .notice__close').all()) await close.click().catch(() => {});
        }
      }
    }
  } finally {
    await page.unroute('**/api/restore_all', answered);
    await post(page, '/api/restore_all');
  }
  await until(page, (s) => !s.has_backup);
};
