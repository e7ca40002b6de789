import { useEffect, useState } from 'preact/hooks';
import { api, type DiskItem, type DiskNode, type Drive } from '../../api';
import { useJob } from '../../state/jobs';
import { showError } from '../../state/showError';
import { Badge, Button, Card, formatSize, percentText, ProgressBar, type Tone } from '../../design';
import { diskScan } from './jobs';
import './disk.css';

const KIND_TONE: Record<string, Tone> = { sys: 'red', ok: 'green', game: 'blue' };
const KIND_TEXT: Record<string, string> = { sys: 'система', ok: 'можно разобрать', game: 'игры' };

export default function DiskScreen() {
  const [drives, setDrives] = useState<Drive[] | null>(null);
  const [node, setNode] = useState<DiskNode | null>(null);
  const [trail, setTrail] = useState<string[]>([]);
  const [top, setTop] = useState<DiskItem[]>([]);
  const scan = useJob(diskScan);

  const open = async (path: string, nextTrail: string[]) => {
    try {
      setNode(await api.diskNode(path));
      setTrail(nextTrail);
    } catch (error) {
      showError(error);
    }
  };

  useEffect(() => {
    api.drives().then(setDrives).catch(showError);
  }, []);

  useEffect(() => {
    if (scan.phase !== 'done') return;
    void open('', []);
    api.diskTop().then(setTop).catch(showError);
  }, [scan.phase]);

  const start = (drive: string) => {
    setNode(null);
    setTop([]);
    void diskScan.start(drive);
  };

  return (
    <div class="disk stack">
      <header class="page-head">
        <h1>Диск</h1>
        <p class="muted">Куда ушло место: папки по размеру и самые большие файлы. Здесь ничего не удаляется.</p>
      </header>
      <div class="disk-drives">
        {drives === null ? (
          <ProgressBar label="Загружаем диски" />
        ) : drives.length === 0 ? (
          <p class="muted">Дисков не найдено.</p>
        ) : (
          drives.map((d) => (
            <Card key={d.path} title={d.path} icon="disk" aside={d.system ? <Badge tone="blue">системный</Badge> : null}>
              <div class="disk-bar" aria-label={`Занято ${percentText(d.percent)}`}>
                <div class="disk-bar__fill" style={{ width: `${Math.min(100, d.percent)}%` }} />
              </div>
              <p class="muted tnum">
                Занято {formatSize(d.used)} из {formatSize(d.total)}, свободно {formatSize(d.free)}
              </p>
              <Button
                onClick={() => start(d.path)}
                busy={scan.phase === 'running' && scan.args === d.path}
                disabled={scan.phase === 'running'}
                data-testid={`disk-scan-${d.path.slice(0, 1)}`}
              >
                Анализировать
              </Button>
            </Card>
          ))
        )}
      </div>
      {scan.phase === 'running' && (
        <div class="stack" data-testid="disk-progress">
          <ProgressBar label="Анализ диска" />
          <p class="muted tnum disk-current">{scan.progress?.step ?? 'Начинаем…'}</p>
        </div>
      )}
      {node && node.path && (
        <Card title="Папки" icon="folder">
          <nav class="disk-trail">
            {trail.length > 0 && (
              <Button class="btn--compact" onClick={() => void open(trail[trail.length - 2] ?? '', trail.slice(0, -1))}>
                Назад
              </Button>
            )}
            <span class="tnum">
              {node.path} · {formatSize(node.size)}
            </span>
          </nav>
          {node.items.length === 0 ? (
            <p class="muted">Здесь нет папок больше 1 МБ.</p>
          ) : (
            <ul class="plain-list disk-items" data-testid="disk-items">
              {node.items.map((item) => (
                <ItemRow
                  key={item.path}
                  item={item}
                  total={node.size}
                  onOpen={item.has_children ? () => void open(item.path, [...trail, item.path]) : undefined}
                />
              ))}
            </ul>
          )}
        </Card>
      )}
      {top.length > 0 && (
        <Card title="Самые большие файлы" icon="package">
          <ul class="plain-list disk-items" data-testid="disk-top">
            {top.map((item) => (
              <ItemRow key={item.path} item={item} total={top[0]!.size} label={item.path} />
            ))}
          </ul>
        </Card>
      )}
    </div>
  );
}

interface ItemProps {
  item: DiskItem;
  total: number;
  label?: string;
  onOpen?: (() => void) | undefined;
}

function ItemRow({ item, total, label, onOpen }: ItemProps) {
  const share = total > 0 ? Math.min(100, (item.size / total) * 100) : 0;
  const name = label ?? item.name;
  return (
    <li class="disk-item">
      <div class="disk-item__head">
        {onOpen ? (
          <button type="button" class="disk-item__open" onClick={onOpen}>
            {name}
          </button>
        ) : (
          <span class="disk-item__name">{name}</span>
        )}
        {item.kind && <Badge tone={KIND_TONE[item.kind] ?? 'neutral'}>{KIND_TEXT[item.kind] ?? item.kind}</Badge>}
        <span class="tnum disk-item__size">{formatSize(item.size)}</span>
      </div>
      <div class={item.file ? 'disk-bar disk-bar--file' : 'disk-bar'}>
        <div class="disk-bar__fill" style={{ width: `${share}%` }} />
      </div>
      {item.hint && <p class="muted disk-item__hint">{item.hint}</p>}
    </li>
  );
}
