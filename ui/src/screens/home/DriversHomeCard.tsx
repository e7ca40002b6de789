import { useEffect, useState } from 'preact/hooks';
import type { DriversStatus, Snapshot } from '../../api';
import { useJob } from '../../state/jobs';
import { Badge, Card, plural, Waiting } from '../../design';
import { DRIVER_MARK, dateLine, vendorScreen } from '../../pc/driverMarks';
import { driversStatus, driverSurvey, onDriversStatus } from '../../state/driverJobs';

const DRIVERS = ['драйвер', 'драйвера', 'драйверов'] as const;
const DEVICES = ['устройство', 'устройства', 'устройств'] as const;

// The card of «Главная»: the graphics driver and what needs a look. The survey
// it starts is the screen's own job, so opening «Драйверы» shows it at once.
export function DriversHomeCard({ snapshot }: { snapshot: Snapshot }) {
  const [status, setStatus] = useState<DriversStatus | null>(driversStatus());
  const survey = useJob(driverSurvey);
  useEffect(() => {
    const off = onDriversStatus(setStatus);
    if (driverSurvey.view.phase === 'idle') void driverSurvey.start({ rescan: false });
    return off;
  }, []);

  const gpu = status?.groups.find((g) => g.id === 'gpu')?.items[0];
  const attention = status ? status.groups.flatMap((g) => g.items).filter((e) => e.status !== 'ok').length : 0;
  // The vendor's panel: from the survey's adapter once it is in, until then from the snapshot.
  const own = vendorScreen(gpu?.vendor ?? snapshot.gpu_vendor ?? '');
  return (
    <Card title="Драйверы" icon="puzzle" class="home-drivers">
      <div class="stack" data-testid="home-drivers">
        {!status?.ready ? (
          survey.phase === 'failed' ? (
            <p class="muted">Драйверы проверить не удалось.</p>
          ) : (
            <Waiting>Проверяем драйверы…</Waiting>
          )
        ) : (
          <>
            {gpu ? (
              <div class="stack">
                <div class="row">
                  <strong>{gpu.name}</strong>
                  <Badge tone={DRIVER_MARK[gpu.status].tone}>{DRIVER_MARK[gpu.status].label}</Badge>
                </div>
                <span class="muted tnum">
                  {[gpu.pretty || gpu.version, dateLine(gpu.date, gpu.age_days)].filter(Boolean).join(' · ')}
                </span>
                {gpu.note && <span>{gpu.note}</span>}
              </div>
            ) : (
              <p class="muted">Драйвер видеокарты не найден.</p>
            )}
            <p class="muted">
              {attention > 0 ? `Стоит проверить: ${plural(attention, DRIVERS)}.` : 'Остальные драйверы в порядке.'}
              {status.problems.length > 0 && ` С ошибкой: ${plural(status.problems.length, DEVICES)}.`}
            </p>
          </>
        )}
        <div class="row">
          <a href="#/drivers" data-testid="home-drivers-link">
            Открыть «Драйверы»
          </a>
          {own && (
            <a href={own.href} data-testid="home-drivers-vendor">
              {own.label}
            </a>
          )}
        </div>
      </div>
    </Card>
  );
}
