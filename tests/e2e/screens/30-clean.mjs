// «Очистка» on the fixture PC: the measurement fills every category in, the default ticks
// are cleaned after the confirmation, and the freed bytes are shown.
export default async ({ page, base, shot, ok }) => {
  await page.goto(`${base}#/clean`);
  await page.getByTestId('clean-temp_user').waitFor();
  await page.waitForFunction(() => !document.body.innerText.includes('замеряем…'), null, { timeout: 120000 });
  ok((await page.getByTestId('clean-temp_user').isChecked()) && !(await page.getByTestId('clean-browsers').isChecked()),
    'the safe categories are ticked in advance, the risky ones are not');
  await shot(page, 'clean');
  await page.getByTestId('clean-run').click();
  await page.getByTestId('clean-confirm').click();
  await page.getByTestId('clean-result').waitFor({ timeout: 120000 });
  ok((await page.getByTestId('clean-result').innerText()).includes('Освобождено'), 'cleaning answers with the bytes freed');
  await shot(page, 'clean-done');
};
