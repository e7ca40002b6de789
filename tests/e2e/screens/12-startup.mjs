// Автозагрузка on the fixture PC: Run values put into its prefix for this flow, one switched
// off by its switch, the «better off» ones by the clean-up, and everything put back.
import { spawnSync } from 'node:child_process';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', '..');
const RUN = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const APPROVED = 'Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run';
const SYS = 'C:\\windows\\system32';
const ENTRIES = [
  ['HKCU', 'Steam', `"${SYS}\\notepad.exe" -silent`],
  ['HKCU', 'Spotify', `${SYS}\\cmd.exe /minimized`],
  ['HKCU', 'Discord', 'C:\\Users\\Public\\Discord\\Update.exe --processStart Discord.exe'],
  ['HKCU', 'OneDrive', `${SYS}\\cmd.exe /background`],
  ['HKLM', 'RtkAudUService', `${SYS}\\notepad.exe`],
];

function reg(...args) {
  const env = {
    ...process.env,
    WINEPREFIX: process.env.WINEPREFIX || path.join(root, 'build', 'windows', 'wineprefix'),
    WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
  };
  return spawnSync('wine', ['reg', ...args], { env, stdio: 'ignore', timeout: 60000 }).status;
}

export default async function startupFlow({ page, base, shot, ok }) {
  for (const [hive, name, cmd] of ENTRIES) {
    if (reg('add', `${hive}\\${RUN}`, '/v', name, '/t', 'REG_SZ', '/d', cmd, '/f') !== 0)
      throw new Error(`reg add ${hive} ${name} failed`);
  }
  const token = async () => page.evaluate(() => document.querySelector('meta[name="vorlix-token"]').content);
  const list = async () => page.evaluate(async () => (await fetch('/api/startup')).json());
  try {
    await page.goto(base + '#/startup');
    await page.getByTestId('startup-group-off').waitFor({ timeout: 60000 });
    const off = await page.getByTestId('startup-group-off').innerText();
    ok(off.includes('Steam') && off.includes('Файл программы не найден'), 'Автозагрузка lists Steam and a left-behind entry as better off');
    ok((await page.getByTestId('startup-group-keep').innerText()).includes('Звук (драйвер)'), 'the sound driver is to be kept');
    await shot(page, 'startup');

    await page.getByTestId('startup-hkcu_OneDrive').click();
    await page.waitForFunction(async () => {
      const r = await (await fetch('/api/startup')).json();
      return r.items.find((i) => i.id === 'hkcu|OneDrive')?.enabled === false;
    });
    ok(true, 'a switch turns one entry off');

    await page.getByTestId('startup-cleanup').click();
    await page.getByTestId('startup-cleanup-confirm').click();
    await page.getByTestId('startup-result').waitFor({ timeout: 60000 });
    const result = await page.getByTestId('startup-result').innerText();
    ok(result.includes('Steam') && result.includes('Spotify') && result.includes('Discord'), '«Отключить ненужное» reports what it switched off');
    const after = await list();
    ok(after.items.filter((i) => i.kind === 'off').every((i) => !i.enabled) && after.changed >= 4, 'every «better off» entry is off');
    await page.waitForTimeout(300);
    await shot(page, 'startup-cleaned');

    await page.getByTestId('startup-restore').click();
    await page.getByTestId('startup-restore-confirm').click();
    await page.waitForFunction(async () => (await (await fetch('/api/startup')).json()).changed === 0, null, { timeout: 60000 });
    const back = await list();
    ok(back.items.every((i) => i.enabled), '«Вернуть всё» switched every entry back on');
  } finally {
    // Whatever the flow left remembered goes back before the entries go.
    await page
      .evaluate(async (t) => {
        await fetch('/api/startup/restore', { method: 'POST', headers: { 'X-Vorlix-Token': t }, body: '{}' });
      }, await token())
      .catch(() => {});
    for (const [hive, name] of ENTRIES) {
      reg('delete', `${hive}\\${RUN}`, '/v', name, '/f');
      reg('delete', `${hive}\\${APPROVED}`, '/v', name, '/f');
    }
  }
}
