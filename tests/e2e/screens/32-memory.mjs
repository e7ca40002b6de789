// «Память» on the fixture PC: the memory bar, and the standby purge with its answer (Wine
// lacks the memory lists, so the answer may be the refusal with its code).
export default async ({ page, base, shot, ok }) => {
  await page.goto(`${base}#/memory`);
  await page.waitForFunction(() => document.body.innerText.includes('Свободно'));
  await page.getByTestId('purge-standby').click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid="purge-result"]') || document.querySelector('.toast'),
    null,
    { timeout: 60000 },
  );
  ok(true, 'the purge answers');
  await shot(page, 'memory');
};
