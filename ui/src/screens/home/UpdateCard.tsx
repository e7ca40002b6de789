// The update banner of «Главная» and its dialog: what is new since the
// installed version, the download with its progress, the checksum failure.
import { useEffect, useState } from 'preact/hooks';
import { api, errorText, type UpdateInfo } from '../../api';
import { useJob } from '../../state/jobs';
import { Button, Card, Dialog, ProgressBar, formatSize } from '../../design';
import { updateDownload } from './updateJob';
import './update.css';

export function UpdateCard() {
  const [info, setInfo] = useState<UpdateInfo | null>(null);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    let current = true;
    api
      .update()
      .then((u) => current && setInfo(u))
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, []);
  if (!info || !info.available) return null;
  return (
    <Card raised icon="star" title={`Доступна версия ${info.latest}`} class="update-banner">
      <p class="muted">
        У вас Vorlix {info.current}. Новая версия скачается, проверится и установится сама.
      </p>
      <Button variant="primary" onClick={() => setOpen(true)} data-testid="update-open">
        Что нового
      </Button>
      <UpdateDialog info={info} open={open} onClose={() => setOpen(false)} />
    </Card>
  );
}

function UpdateDialog({ info, open, onClose }: { info: UpdateInfo; open: boolean; onClose: () => void }) {
  const job = useJob(updateDownload);
  const running = job.phase === 'running';
  const result = job.phase === 'done' ? job.result : null;
  const failed = result?.state === 'error' ? result.error : job.phase === 'failed' ? errorText(job.error) : '';
  const installing = result?.state === 'installing';
  const start = () => {
    updateDownload.dismiss();
    void updateDownload.start();
  };
  return (
    <Dialog
      open={open}
      title={`Vorlix ${info.latest}`}
      onClose={onClose}
      dismissible={!running && !installing}
      actions={
        <>
          {info.can_install && !installing && (
            <Button variant="primary" busy={running} onClick={start} data-testid="update-install">
              {failed ? 'Попробовать снова' : 'Скачать и установить'}
            </Button>
          )}
          <Button onClick={onClose} disabled={running || installing}>
            Закрыть
          </Button>
        </>
      }
    >
      <div class="stack update-dialog" data-testid="update-dialog">
        <pre class="update-notes">{info.notes || 'Список изменений не приложен.'}</pre>
        {info.size > 0 && <p class="muted">Размер установщика: {formatSize(info.size)}.</p>}
        {!info.can_install && (
          <p class="muted">Эта копия запущена не из установленной программы: обновление ставится только в установленный Vorlix.</p>
        )}
        {running && (
          <ProgressBar label="Скачиваем обновление" value={(job.progress?.percent ?? 0) / 100} />
        )}
        {installing && <p data-testid="update-installing">Устанавливаем обновление — Vorlix закроется и запустится заново.</p>}
        {failed && (
          <p class="status-text status-text--red" data-testid="update-error">
            {failed}
          </p>
        )}
      </div>
    </Dialog>
  );
}
