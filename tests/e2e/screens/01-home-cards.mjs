// «Главная» on the fixture PC: the links that give the stress test, the catalogue, the news,
// the graphics panel and the assistant their way in, each followed to its screen.
export default async ({ page, base, shot, ok }) => {
  const home = async () => {
    await page.goto(`${base}#/home`);
    await page.getByTestId('home-games-catalog').waitFor();
    await page.getByTestId('home-assistant-link').waitFor();
  };
  await home();
  // Sign-in is asked once the card shows; its answer settles the card's words.
  await page.waitForFunction(() => !document.querySelector('[data-testid="home-assistant"]')?.textContent?.includes('Проверяем вход'));
  await page.getByTestId('home-assistant').scrollIntoViewIfNeeded();
  await shot(page, 'home-cards');
  const vendor = (await page.getByTestId('home-drivers-vendor').getAttribute('href')) === '#/nvidia' ? 'NVIDIA' : 'Панель AMD / Intel';
  const links = [
    ['home-stress-link', 'Стресс-тест'],
    ['home-games-catalog', 'Игры'],
    ['home-games-news', 'Новости'],
    ['home-drivers-vendor', vendor],
    ['home-assistant-link', 'Ассистент'],
  ];
  for (const [id, heading] of links) {
    await home();
    await page.getByTestId(id).click();
    const title = page.getByRole('heading', { level: 1, name: heading, exact: true });
    await title.waitFor({ timeout: 30000 }).catch(() => {});
    ok(await title.isVisible(), `«Главная»: ${id} opens «${heading}»`);
  }
};
