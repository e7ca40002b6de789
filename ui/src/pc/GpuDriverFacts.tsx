import type { GpuDriver } from '../api';
import { Badge } from '../design';
import { dateLine, GPU_DRIVER_MARK } from './driverMarks';

// The graphics driver the vendor panels show: the card, its mark, version and age.
export function GpuDriverFacts({ driver }: { driver: GpuDriver }) {
  const mark = GPU_DRIVER_MARK[driver.status];
  return (
    <>
      <div class="row">
        <strong>{driver.gpu}</strong>
        <Badge tone={mark.tone}>{mark.label}</Badge>
      </div>
      <span class="tnum">
        {driver.version ? `Версия ${driver.version}` : 'Версия неизвестна'}
        {driver.date && <span class="muted"> · {dateLine(driver.date, driver.age_days)}</span>}
      </span>
    </>
  );
}
