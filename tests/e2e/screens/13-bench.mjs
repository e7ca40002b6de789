// «Тест ПК» and «Стресс-тест» on the fixture PC: the quick benchmark end to end with the
// window's WebGL part, then a one-minute stress test to its planned end.
export default async ({ page, base, shot, ok }) => {
  const get = (path) => page.evaluate(async (p) => (await fetch(p)).json(), path);

  await page.goto(base + '#/bench');
  await page.getByRole('heading', { name: 'Тест ПК' }).waitFor();
  ok(await page.getByRole('link', { name: 'Тест ПК' }).count() > 0, 'the navigation lists «Тест ПК»');
  ok(await page.getByRole('link', { name: 'Стресс-тест' }).count() > 0, 'the navigation lists «Стресс-тест»');
  await page.getByRole('button', { name: 'Запустить быстрый тест' }).click();
  await page.getByTestId('bench-progress').waitFor({ timeout: 10000 });
  ok(true, 'the quick run shows its steps');
  await page.getByTestId('bench-total').waitFor({ timeout: 240000 });
  const history = await get('/api/bench/history');
  const r = history[0] ?? {};
  ok(history.length >= 1 && r.type === 'quick', 'the result is first in the history');
  ok(r.cpu_single > 0 && r.cpu_multi > 0 && r.ram > 0 && r.disk > 0, 'processor, memory and disk points measured');
  ok(typeof r.gpu_mpix === 'number' && typeof r.renderer === 'string' && r.renderer !== '',
    `the window reported its graphics figure (${r.gpu_mpix} Mpix/s, «${r.renderer}»)`);
  ok(r.hw && r.hw.gpu.includes('3060'), 'the result names the fixture PC\'s graphics card');
  ok(await page.getByTestId('bench-history').count() === 1, 'the history table shows');
  await shot(page, 'bench');

  await page.goto(base + '#/');
  await page.getByTestId('home-bench').waitFor({ timeout: 20000 });
  ok(true, 'the home screen shows the last result');

  await page.goto(base + '#/stress');
  await page.getByRole('heading', { name: 'Стресс-тест' }).waitFor();
  await page.getByTestId('stress-minutes').fill('1');
  await page.getByRole('button', { name: 'Запустить' }).click();
  await page.getByTestId('stress-left').waitFor({ timeout: 15000 });
  // The first sample comes from the program's monitor while the test's load holds every
  // processor; on a two-core machine that took over 20 s.
  await page.getByTestId('stress-chart').first().waitFor({ timeout: 60000 });
  ok(true, 'the stress test runs with live charts');
  const running = await get('/api/bench/stress');
  ok(running.running === true && running.stop_at - running.started === 60, 'a one-minute test runs');
  await shot(page, 'stress');
  await page.getByTestId('stress-reason').waitFor({ timeout: 120000 });
  const ended = await get('/api/bench/stress');
  ok(ended.running === false && ended.reason === 'Тест завершён', `the test ended on its own: «${ended.reason}»`);
  await shot(page, 'stress-ended');
};
