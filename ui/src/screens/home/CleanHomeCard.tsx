import { useEffect, useState } from 'preact/hooks';
import { api, type MemoryStatus } from '../../api';
import { Card, formatSize, percentText } from '../../design';

// «Главная»: the way to the cleaning screens, with the memory figure that
// costs nothing to show.
export function CleanHomeCard() {
  const [mem, setMem] = useState<MemoryStatus | null>(null);
  useEffect(() => {
    api.memory().then(setMem).catch(() => setMem(null));
  }, []);
  return (
    <Card title="Очистка и место" icon="trash" class="home-clean">
      <p class="muted">Удалите мусор, найдите, что занимает диск, и освободите оперативную память.</p>
      <p class="row">
        <a href="#/clean">Очистка</a> · <a href="#/disk">Диск</a> · <a href="#/memory">Память</a>
      </p>
      {mem && mem.total > 0 && (
        <p class="tnum">
          Память занята на {percentText(mem.percent)}, свободно {formatSize(mem.free)}
        </p>
      )}
    </Card>
  );
}
