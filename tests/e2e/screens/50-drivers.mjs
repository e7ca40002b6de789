// «Драйверы», «NVIDIA» and «AMD / Intel» on the fixture PC: its drivers and Windows Update's
// driver updates come from the stub PowerShell, the RTX 3060's settings from the project's
// fake nvapi64.dll (a driver that refuses the ultra low-latency switches).
const json = (page, route) => page.evaluate(async (r) => (await fetch(r)).json(), route);

export default async function driversFlow({ page, base, shot, ok, everySize, axe, post }) {
  // The menu: the three screens after the earlier ones, in this order.
  await page.goto(base + '#/home');
  const nav = await page.locator('nav a').allInnerTexts();
  const at = (label) => nav.findIndex((t) => t.trim() === label);
  ok(at('Новости') < at('Драйверы') && at('Драйверы') < at('NVIDIA') && at('NVIDIA') < at('AMD / Intel'),
    'the menu lists Драйверы, NVIDIA and AMD / Intel after the earlier screens');
  // Главная: the graphics driver from the survey.
  await page.waitForFunction(() => document.querySelector('[data-testid="home-drivers"]')?.textContent?.includes('RTX 3060'),
    null, { timeout: 60000 });
  ok((await page.getByTestId('home-drivers').innerText()).includes('536.23'), 'Главная shows the graphics driver with its short version');

  // Драйверы: the groups, the advice, the problem devices.
  await page.goto(base + '#/drivers');
  await page.getByTestId('drivers-group-gpu').waitFor({ timeout: 60000 });
  const gpu = await page.getByTestId('drivers-group-gpu').innerText();
  ok(gpu.indexOf('RTX 3060') < gpu.indexOf('UHD Graphics') && gpu.includes('536.23') && gpu.includes('Устарел'),
    'the NVIDIA card leads its group with its short version and the advice for an old driver');
  ok((await page.getByTestId('drivers-group-wifi').innerText()).includes('AX201') &&
    (await page.getByTestId('drivers-group-lan').innerText()).includes('Realtek PCIe GbE'), 'Wi-Fi and the wired adapter in their groups');
  const screen = await page.getByTestId('drivers-screen').innerText();
  ok(!screen.includes('Hyper-V') && !screen.includes('Steam Streaming') && !screen.includes('Enumerator'),
    'virtual adapters and devices are not listed');
  const problems = await page.getByTestId('drivers-problems').innerText();
  ok(problems.includes('Неизвестное устройство') && problems.includes('Драйвер не установлен') && !problems.includes('Xbox'),
    'a device without a driver is a problem; a disabled one is not');
  await everySize(page, 'drivers');
  await page.getByTestId('drivers-devmgmt').click();

  // The update search and the installation after a restore point.
  await page.getByTestId('drivers-search').click();
  await page.getByTestId('drivers-updates').waitFor({ timeout: 60000 });
  const updates = await page.getByTestId('drivers-updates').innerText();
  ok(updates.includes('NVIDIA - Display') && updates.includes('Видеокарта') && updates.includes('Realtek'),
    'Windows Update\'s driver updates are listed, the graphics one marked');
  await shot(page, 'drivers-updates');
  await page.getByTestId('drivers-install').click();
  ok((await page.getByRole('dialog').innerText()).includes('точку восстановления'), 'installing asks first and names the restore point');
  await page.getByTestId('drivers-install-confirm').click();
  await page.waitForFunction(() => document.querySelector('[data-testid="drivers-install-log"]')?.textContent?.includes('Готово'),
    null, { timeout: 60000 });
  ok((await page.getByTestId('drivers-install-log').innerText()).includes('Перезагрузите'), 'the install log ends with «Готово» and the restart notice');
  await shot(page, 'drivers-installed');

  try {
    // NVIDIA: the variants in force, a change with the FPS limit clamped, a preset for one game.
    await page.goto(base + '#/nvidia');
    await page.getByTestId('nvidia-option-power').waitFor({ timeout: 60000 });
    const driver = await page.getByTestId('nvidia-driver').innerText();
    ok(driver.includes('RTX 3060') && driver.includes('536.23') && driver.includes('02.01.2024'), 'the NVIDIA driver\'s version and date');
    ok((await page.getByTestId('nvidia-option-power').inputValue()) === '0', 'the power mode in force is the driver\'s default');
    await everySize(page, 'nvidia');
    await page.getByTestId('nvidia-option-power').selectOption('2');
    await page.getByTestId('nvidia-fpslimit').fill('2000');
    await page.getByTestId('nvidia-fpslimit').press('Tab');
    ok((await page.getByTestId('nvidia-fpslimit').inputValue()) === '1023', 'an FPS limit of 2000 becomes 1023');
    await page.getByTestId('nvidia-apply').click();
    await page.getByTestId('nvidia-confirm').click();
    await page.getByTestId('nvidia-result').waitFor({ timeout: 60000 });
    let s = await json(page, '/api/nvidia');
    ok(s.settings.power.current === 2 && s.settings.fpslimit.value === 1023 && s.has_backup, 'the driver holds the new global values');
    await shot(page, 'nvidia-applied');

    await page.getByTestId('nvidia-scope').selectOption('steam:730');
    await page.waitForFunction(() => document.querySelector('[data-testid="nvidia-scope-text"]')?.textContent?.includes('.exe'),
      null, { timeout: 60000 });
    if (await page.getByTestId('nvidia-exe').count()) {
      await page.getByTestId('nvidia-exe').selectOption({ label: 'cs2.exe' });
      await page.waitForFunction(() => document.querySelector('[data-testid="nvidia-scope-text"]')?.textContent?.includes('cs2.exe'),
        null, { timeout: 60000 });
    }
    await page.getByTestId('nvidia-option-power').waitFor();
    await page.getByTestId('nvidia-preset-esports').click();
    ok((await page.getByRole('dialog').innerText()).includes('для cs2.exe'), 'the preset asks first and names the game\'s file');
    await page.getByTestId('nvidia-confirm').click();
    await page.getByTestId('nvidia-note').waitFor({ timeout: 60000 });
    ok((await page.getByTestId('nvidia-note').innerText()).includes('Ультра-режим'), 'a driver without the ultra mode gets the note');
    s = await json(page, '/api/nvidia?exe=cs2.exe');
    ok(s.scope === 'cs2.exe' && s.settings.power.current === 2 && s.settings.vsync.current === 1, 'the game\'s own profile holds the preset');
    await shot(page, 'nvidia-game');

    await page.getByTestId('nvidia-restore').click();
    await page.getByTestId('nvidia-restore-confirm').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="nvidia-restore"]')?.disabled === true, null, { timeout: 60000 });
    s = await json(page, '/api/nvidia');
    ok(!s.has_backup && s.settings.fpslimit.value === 0, '«Как было» put the global values back and emptied the backup');
  } finally {
    await post(page, '/api/nvidia/restore').catch(() => {});
  }

  // AMD / Intel: on this PC the route says the card is not theirs, and the screen says so.
  const panel = await json(page, '/api/gpu_panel');
  await page.goto(base + '#/gpu');
  await page.getByTestId('gpu-none').waitFor({ timeout: 60000 });
  ok(panel.ok === false && (await page.getByTestId('gpu-none').innerText()).includes('NVIDIA'),
    'the AMD / Intel panel on an NVIDIA PC points to the NVIDIA screen');
  await axe(page, 'gpu panel');
  await shot(page, 'gpu-panel');
}
