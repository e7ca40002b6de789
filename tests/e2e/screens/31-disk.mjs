// «Диск» on the fixture PC: the drives with their usage, a scan of C:, and the folder browser
// and the largest files once it is done.
export default async ({ page, base, shot, ok }) => {
  await page.goto(`${base}#/disk`);
  await page.getByTestId('disk-scan-C').click();
  await page.getByTestId('disk-items').waitFor({ timeout: 180000 });
  ok((await page.getByTestId('disk-items').locator('li').count()) > 0, 'the scanned drive lists its folders by size');
  await page.getByTestId('disk-top').waitFor();
  ok((await page.getByTestId('disk-top').locator('li').count()) > 0, 'the largest files are listed');
  await shot(page, 'disk');
};
