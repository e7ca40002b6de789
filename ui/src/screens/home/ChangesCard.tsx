import { useEffect, useState } from 'preact/hooks';
import { api, errorText, type JournalChange, type Snapshot } from '../../api';
import { useJob } from '../../state/jobs';
import { showError } from '../../state/showError';
import { Button, Card, Dialog } from '../../design';
import { tweakBatch } from '../../state/tweakJob';

const RECENT_CHANGES = 6;

const DAY = new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'long' });
const TIME = new Intl.DateTimeFormat('ru-RU', { hour: '2-digit', minute: '2-digit' });

// «сегодня в 14:05», «вчера в 9:30», «3 марта в 18:00».
export function whenText(at: Date, now = new Date()): string {
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const day = at.getTime() >= midnight ? 'сегодня' : at.getTime() >= midnight - 86_400_000 ? 'вчера' : DAY.format(at);
  return `${day} в ${TIME.format(at)}`;
}

// The journal read again whenever the snapshot changes: every action that
// changes Windows reloads the snapshot afterwards.
function useJournal(snapshot: Snapshot): { changes: JournalChange[] | null; failed: string } {
  const [changes, setChanges] = useState<JournalChange[] | null>(null);
  const [failed, setFailed] = useState('');
  useEffect(() => {
    let live = true;
    api.journal().then(
      (list) => {
        if (!live) return;
        setChanges(list);
        setFailed('');
      },
      (error: unknown) => live && setFailed(errorText(error)),
    );
    return () => {
      live = false;
    };
  }, [snapshot]);
  return { changes, failed };
}

// «Последние изменения»: what Vorlix changed in Windows, newest first, from
// the journal; a tweak can be undone here, after a question.
export function ChangesCard({ snapshot }: { snapshot: Snapshot }) {
  const job = useJob(tweakBatch);
  const { changes, failed } = useJournal(snapshot);
  const [asking, setAsking] = useState<JournalChange | null>(null);

  const undo = async (change: JournalChange) => {
    // Closed first: an "admin" answer opens the shared dialog instead.
    setAsking(null);
    await tweakBatch.start({ enable: [], disable: [change.id], restorePoint: false });
    if (tweakBatch.view.phase === 'failed') showError(tweakBatch.view.error);
    tweakBatch.dismiss();
  };

  return (
    <Card title="Последние изменения" icon="history" class="home-changes">
      {changes === null ? (
        <p class="muted">{failed ? `Журнал изменений не прочитан: ${failed}` : 'Читаем журнал изменений…'}</p>
      ) : changes.length === 0 ? (
        <p class="muted">Vorlix пока ничего не менял в Windows.</p>
      ) : (
        <>
          <ul class="plain-list home-changes__list" data-testid="home-changes">
            {changes.slice(0, RECENT_CHANGES).map((change) => (
              <li key={`${change.kind}:${change.id}`} data-testid={`home-change-${change.id}`}>
                <span class="home-changes__what">
                  <span class="home-changes__title">{change.title}</span>
                  <span class="muted home-changes__when">
                    {change.at ? whenText(change.at) : 'раньше'}
                    {change.undo ? '' : ' · отменяется кнопкой «Вернуть всё»'}
                  </span>
                </span>
                {change.undo && (
                  <Button
                    class="btn--compact"
                    icon="undo"
                    data-testid={`home-change-undo-${change.id}`}
                    disabled={job.phase === 'running'}
                    onClick={() => setAsking(change)}
                  >
                    Отменить<span class="visually-hidden"> {change.title}</span>
                  </Button>
                )}
              </li>
            ))}
          </ul>
          <p class="muted">
            {changes.length > RECENT_CHANGES ? `И ещё ${changes.length - RECENT_CHANGES} в журнале. ` : ''}
            Всё сразу возвращает красная кнопка «Вернуть всё» внизу меню.
          </p>
        </>
      )}
      <Dialog
        open={asking !== null}
        title={`Отменить «${asking?.title ?? ''}»?`}
        onClose={() => setAsking(null)}
        actions={
          <>
            <Button variant="danger" icon="undo" data-testid="home-change-confirm" onClick={() => asking && void undo(asking)}>
              Отменить изменение
            </Button>
            <Button data-autofocus onClick={() => setAsking(null)}>
              Оставить
            </Button>
          </>
        }
      >
        <p>Vorlix вернёт значения Windows, которые были до этого изменения.</p>
      </Dialog>
    </Card>
  );
}
