// «Последние изменения» on Главная read from the journal, undone after a question; and an
// Xbox game's cover from the picture its package ships in its folder.
export default async ({ page, base, shot, ok, post, until }) => {
  await post(page, '/api/tweaks', { enable: ['game_mode'], disable: [] });
  await until(page, (s) => s.tweaks.find((t) => t.id === 'game_mode').applied);
  await page.goto(base + '#/');
  const row = page.getByTestId('home-change-game_mode');
  await row.waitFor();
  ok((await row.innerText()).includes('сегодня в'), 'the home screen lists the tweak just applied, dated today');
  await shot(page, 'home-journal');
  await page.getByTestId('home-change-undo-game_mode').click();
  await page.getByTestId('home-change-confirm').click();
  await until(page, (s) => !s.tweaks.find((t) => t.id === 'game_mode').applied);
  await row.waitFor({ state: 'detached' });
  ok(true, 'a change undone from «Последние изменения» leaves the journal and the list');

  await page.goto(base + "#/library?q=Quote");
  const card = page.getByTestId("game-card-xbox:Vorlix.O'Brien");
  await card.waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid^="game-card-xbox:Vorlix"] [data-art]')?.getAttribute('data-art') === 'image');
  const src = await card.locator('img').getAttribute('src');
  ok(src.startsWith('/api/art/'), `the Xbox game's card shows the logo its package ships (${src})`);
  await shot(page, 'library-xbox-art');
};
