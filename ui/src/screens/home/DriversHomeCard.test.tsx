import { afterEach, describe, expect, it } from 'vitest';
import { resetDriverJobs } from '../../state/driverJobs';
import { GPU, LAN, survey } from '../../testing/drivers';
import { byTestId, cleanUp, fakeProgram, mount, snapshot, words } from '../../testing/program';
import { DriversHomeCard } from './DriversHomeCard';

describe('DriversHomeCard', () => {
  afterEach(() => {
    cleanUp();
    resetDriverJobs();
  });

  it('shows the graphics driver and how many others need a look', async () => {
    fakeProgram({ '/api/drivers': survey({ groups: [{ id: 'gpu', items: [GPU] }, { id: 'lan', items: [{ ...LAN, status: 'check' }] }] }) });
    await mount(<DriversHomeCard snapshot={snapshot()} />);
    const card = words(byTestId('home-drivers')!);
    expect(card).toContain('NVIDIA GeForce RTX 3060 Устарел');
    expect(card).toContain('536.23 · от 02.01.2024');
    expect(card).toContain('Стоит проверить: 2 драйвера. С ошибкой: 1 устройство.');
  });

  // The way to the vendor's panel is there before the survey is in, from the snapshot's adapter.
  it.each([
    ['nvidia', '#/nvidia'],
    ['amd', '#/gpu'],
    ['intel', '#/gpu'],
  ])('links the %s panel while the survey runs', async (vendor, href) => {
    fakeProgram({ '/api/drivers': survey({ ready: false, scanning: true, groups: [], problems: [] }) });
    await mount(<DriversHomeCard snapshot={{ ...snapshot(), gpu_vendor: vendor }} />);
    expect(byTestId('home-drivers-vendor')!.getAttribute('href')).toBe(href);
  });
});
