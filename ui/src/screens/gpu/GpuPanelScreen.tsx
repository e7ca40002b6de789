import { useEffect, useState } from 'preact/hooks';
import { api, type GpuPanel, type GuideKind, type GuidePreset } from '../../api';
import { showError } from '../../state/showError';
import { SnapshotState, useSnapshot } from '../../state/snapshot';
import { Badge, Button, Card, isIconName, toast, Waiting, type Tone } from '../../design';
import { GpuDriverFacts } from '../../pc/GpuDriverFacts';
import './gpu.css';

const KIND: Record<GuideKind, { tone: Tone; label: string }> = {
  fps: { tone: 'green', label: 'FPS и задержка' },
  vis: { tone: 'blue', label: 'Картинка' },
  keep: { tone: 'neutral', label: 'Как есть' },
};

const VENDOR_NAME: Record<string, string> = { amd: 'AMD', intel: 'Intel' };

type Load = { kind: 'loading' } | { kind: 'none' } | { kind: 'ready'; panel: GpuPanel };

export default function GpuPanelScreen() {
  const { snapshot } = useSnapshot();
  const ready = snapshot?.ready === true;
  const [load, setLoad] = useState<Load>({ kind: 'loading' });
  const [opening, setOpening] = useState(false);

  // The vendor is that of the main adapter, known once the hardware is.
  useEffect(() => {
    if (!ready) return;
    api
      .gpuPanel()
      .then((panel) => setLoad(panel ? { kind: 'ready', panel } : { kind: 'none' }))
      .catch((error) => {
        showError(error);
        setLoad({ kind: 'none' });
      });
  }, [ready]);

  const open = async (panel: GpuPanel) => {
    setOpening(true);
    try {
      const started = await api.gpuPanelOpen();
      toast(
        started
          ? `Открываем ${panel.app_title}.`
          : `${panel.app_title} не найдена — открываем страницу загрузки на сайте ${VENDOR_NAME[panel.vendor] ?? 'производителя'}.`,
        'info',
      );
    } catch (error) {
      showError(error);
    }
    setOpening(false);
  };

  return (
    <div class="gpu-panel stack" data-testid="gpu-screen">
      <header class="page-head">
        <h1>Панель AMD / Intel</h1>
        <p class="muted">
          Драйверы AMD и Intel настраиваются в программах производителя. Vorlix проверит драйвер, откроет программу и
          подскажет, что и зачем в ней включить.
        </p>
      </header>
      {!ready ? (
        <SnapshotState waiting="Определяем железо…" />
      ) : load.kind === 'loading' ? (
        <Waiting class="page-state">Проверяем драйвер видеокарты…</Waiting>
      ) : load.kind === 'none' ? (
        <NotThisCard vendor={snapshot?.gpu_vendor ?? ''} />
      ) : (
        <Panel panel={load.panel} opening={opening} onOpen={() => void open(load.panel)} />
      )}
    </div>
  );
}

function NotThisCard({ vendor }: { vendor: string }) {
  return vendor === 'nvidia' ? (
    <div class="notice notice--blue stack" data-testid="gpu-none">
      <strong>Основная видеокарта этого ПК — NVIDIA.</strong>
      <p>Её настройки Vorlix меняет сам, на экране «NVIDIA»: пресеты, ограничение FPS и «Как было».</p>
      <a href="#/nvidia">Открыть настройки NVIDIA</a>
    </div>
  ) : (
    <div class="notice notice--blue stack" data-testid="gpu-none">
      <strong>Видеокарта AMD или Intel на этом ПК не найдена.</strong>
      <p>Если она есть, проверьте на экране «Драйверы», что для неё стоит драйвер производителя.</p>
      <a href="#/drivers">Открыть «Драйверы»</a>
    </div>
  );
}

function Panel({ panel, opening, onOpen }: { panel: GpuPanel; opening: boolean; onOpen: () => void }) {
  const d = panel.driver;
  return (
    <>
      <Card title="Драйвер" icon="gpu" class="gpu-driver">
        <div class="stack" data-testid="gpu-driver">
          {d.found ? (
            <GpuDriverFacts driver={d} />
          ) : (
            <p class="notice notice--amber">
              Драйвер производителя не найден: видеокарта работает на базовом драйвере Windows. Установите драйвер через{' '}
              {panel.app_title} — без него игры идут заметно хуже.
            </p>
          )}
          <div class="row">
            <Button variant="primary" icon="window" busy={opening} data-testid="gpu-open" onClick={onOpen}>
              Открыть {panel.app_title}
            </Button>
          </div>
        </div>
      </Card>
      <Card title="Где эти настройки" icon="sliders" class="gpu-where">
        <p data-testid="gpu-where">{panel.where}</p>
      </Card>
      <div class="gpu-presets">
        {panel.presets.map((p) => (
          <GuideCard key={p.key} preset={p} />
        ))}
      </div>
      {panel.tips.length > 0 && (
        <Card title="Советы" icon="star" class="gpu-tips">
          <ul class="gpu-tips__list" data-testid="gpu-tips">
            {panel.tips.map((tip) => (
              <li key={tip}>{tip}</li>
            ))}
          </ul>
        </Card>
      )}
    </>
  );
}

function GuideCard({ preset }: { preset: GuidePreset }) {
  return (
    <Card title={preset.title} icon={isIconName(preset.icon) ? preset.icon : 'star'} class="gpu-preset">
      <p class="muted">{preset.desc}</p>
      <ul class="plain-list" data-testid={`gpu-preset-${preset.key}`}>
        {preset.items.map((item) => (
          <li key={item.name} class="gpu-item">
            <div class="gpu-item__head">
              <span class="gpu-item__name">{item.name}</span>
              <Badge tone={KIND[item.kind].tone}>{KIND[item.kind].label}</Badge>
            </div>
            <span class="gpu-item__value">{item.value}</span>
            <span class="muted">{item.why}</span>
          </li>
        ))}
      </ul>
    </Card>
  );
}
