import { useEffect, useState } from 'preact/hooks';
import { api, type MemoryStatus, type PurgeReply } from '../../api';
import { showError } from '../../state/showError';
import { Button, Card, formatSize, percentText } from '../../design';
import './memory.css';

const POLL_MS = 3000;

export default function MemoryScreen() {
  const [mem, setMem] = useState<MemoryStatus | null>(null);
  const [busy, setBusy] = useState<'standby' | 'working' | null>(null);
  const [last, setLast] = useState<PurgeReply | null>(null);

  useEffect(() => {
    let stop = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = async () => {
      try {
        const m = await api.memory();
        if (!stop) setMem(m);
      } catch {
        // The next tick tries again; the connection badge says when the program is gone.
      }
      if (!stop) timer = setTimeout(() => void tick(), POLL_MS);
    };
    void tick();
    return () => {
      stop = true;
      clearTimeout(timer);
    };
  }, []);

  const purge = async (mode: 'standby' | 'working') => {
    setBusy(mode);
    try {
      const reply = await api.purge(mode);
      setLast(reply);
      setMem(reply.after);
    } catch (error) {
      showError(error);
    } finally {
      setBusy(null);
    }
  };

  return (
    <div class="memory stack">
      <header class="page-head">
        <h1>Память</h1>
        <p class="muted">Сколько оперативной памяти занято, сколько Windows держит в кэше и сколько свободно.</p>
      </header>
      <Card title="Оперативная память" icon="memory">
        {mem ? <MemoryBar mem={mem} /> : <p class="muted">Загружаем…</p>}
      </Card>
      <div class="toolbar">
        <Button
          variant="primary"
          busy={busy === 'standby'}
          disabled={busy !== null}
          onClick={() => void purge('standby')}
          data-testid="purge-standby"
        >
          Очистить кэш памяти
        </Button>
        <Button busy={busy === 'working'} disabled={busy !== null} onClick={() => void purge('working')}>
          Сжать рабочие наборы процессов
        </Button>
      </div>
      {last && (
        <div class={last.ok ? 'notice notice--green' : 'notice notice--red'} data-testid="purge-result">
          {last.ok
            ? `Готово: свободно было ${formatSize(last.before.free)}, стало ${formatSize(last.after.free)}.`
            : `Не получилось: ${last.error}`}
        </div>
      )}
    </div>
  );
}

function MemoryBar({ mem }: { mem: MemoryStatus }) {
  const part = (bytes: number) => (mem.total > 0 ? `${(bytes / mem.total) * 100}%` : '0%');
  const usedOnly = Math.max(0, mem.used);
  return (
    <div class="stack">
      <div class="mem-bar" role="img" aria-label={`Занято ${percentText(mem.percent)}`}>
        <div class="mem-bar__used" style={{ width: part(usedOnly) }} />
        <div class="mem-bar__standby" style={{ width: part(mem.standby) }} />
        <div class="mem-bar__free" style={{ width: part(mem.free) }} />
      </div>
      <div class="mem-legend tnum">
        <span>
          <i class="mem-dot mem-dot--used" /> Занято {formatSize(mem.used)} ({percentText(mem.percent)})
        </span>
        <span>
          <i class="mem-dot mem-dot--standby" /> Кэш {formatSize(mem.standby)}
        </span>
        <span>
          <i class="mem-dot mem-dot--free" /> Свободно {formatSize(mem.free)}
        </span>
        <span class="muted">Всего {formatSize(mem.total)}</span>
      </div>
    </div>
  );
}
