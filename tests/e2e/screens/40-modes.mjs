// The game modes on the fixture PC: CS2's page shows the modes at the config's resolution
// and the config's values against the pro preset; "pro" is applied (only the managed values
// change, CR LF kept), then the config is restored byte for byte; the library cards show
// the recommended preset.
import { readFileSync } from 'node:fs';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', '..');
const prefix = process.env.WINEPREFIX || path.join(root, 'build', 'windows', 'wineprefix');
const CONFIG = path.join(prefix, 'drive_c', 'Program Files (x86)', 'Steam', 'userdata', '123456789', '730', 'local', 'cfg',
  'cs2_video.txt');

const row = (page, key) => page.getByTestId(`cs2-row-${key}`);
const sameIs = (page, key, same) =>
  page.waitForFunction(([k, s]) => document.querySelector(`[data-testid="cs2-row-${k}"]`)?.dataset.same === s, [key, same],
    { timeout: 60000 });

export default async function modesFlow({ page, base, shot, ok, everySize, post }) {
  const before = readFileSync(CONFIG);
  try {
    await page.goto(base + '#/library/steam%3A730');
    await page.getByTestId('mode-pro').waitFor({ timeout: 60000 });
    const target = await page.getByTestId('modes-target').innerText();
    ok(target.includes('1280×960 · 4:3 (из конфига CS2)'), `the modes aim at the CS2 config's resolution (${target})`);
    const pro = await page.getByTestId('mode-pro').innerText();
    ok(pro.includes('FPS') && pro.includes('Максимум FPS') && pro.includes('Усиление контраста игроков — Вкл.'),
      'the pro card shows its FPS, its Windows profile and its settings');
    await page.getByTestId('cs2-config').waitFor({ timeout: 60000 });
    ok((await row(page, 'msaa_samples').innerText()).includes('2x') &&
      (await row(page, 'msaa_samples').getAttribute('data-same')) === 'false', 'MSAA 2x in the config is to change');
    await shot(page, 'modes-cs2');

    await page.getByTestId('mode-apply-pro').click();
    await page.getByTestId('mode-result').waitFor({ timeout: 60000 });
    ok((await page.getByTestId('mode-result').innerText()).includes('графика CS2'), 'applying pro reports the CS2 graphics step');
    await sameIs(page, 'msaa_samples', 'true');
    ok((await row(page, 'msaa_samples').innerText()).includes('8x'), 'the table shows MSAA 8x now in the config');
    const after = readFileSync(CONFIG, 'latin1');
    ok(after.includes('\t"setting.msaa_samples"\t\t"8"\r\n') && after.includes('\t"setting.defaultres"\t\t"1280"\r\n') &&
      !/[^\r]\n/.test(after), 'the config got the pro value with its prefix, kept its resolution and its CR LF line ends');
    ok(after.includes('\t"setting.videocfg_fsr_detail"\t\t"0"\r\n}'), 'a missing managed key went in before the closing brace');
    await everySize(page, 'game-modes');

    await page.getByTestId('cs2-restore').click();
    await sameIs(page, 'msaa_samples', 'false');
    ok(readFileSync(CONFIG).equals(before), 'restore put the config back byte for byte');
    await shot(page, 'modes-cs2-restored');

    // Filtered to CS2: the fixture's hundreds of generated games leave its card below the fold.
    await page.goto(base + '#/library');
    await page.getByPlaceholder('Поиск по названию').fill('Counter-Strike');
    await page.getByTestId('rec-steam:730').waitFor({ timeout: 60000 });
    const rec = await page.getByTestId('rec-steam:730').textContent();
    ok(rec.includes('Рекомендуем «') && rec.includes('FPS из 60'), `the CS2 card shows its recommended preset and target (${rec})`);
    await shot(page, 'library-recommend');
  } finally {
    // The Windows profile the mode set on CS2's file goes back with the journal.
    await post(page, '/api/restore_all');
  }
}
