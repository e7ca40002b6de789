import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText, type BackupReply } from '../api';
import { Button, Icon, plural, pluralForm, ProgressBar } from '../design';
import { showError } from '../state/showError';
import { snapshots } from '../state/snapshot';
import './first-run.css';

const FILES = ['файл', 'файла', 'файлов'] as const;
const SAVED = ['Сохранён', 'Сохранено', 'Сохранено'] as const;

type Done = BackupReply & { askedRestorePoint: boolean };

function restorePointText({ restorePoint, askedRestorePoint }: Done): { text: string; tone: string } {
  if (restorePoint === true) return { text: 'Точка восстановления Windows создана.', tone: 'text-success' };
  if (restorePoint === false) {
    return {
      text: 'Точку восстановления создать не удалось: возможно, в Windows выключена защита системы.',
      tone: 'text-warning',
    };
  }
  return askedRestorePoint
    ? { text: 'Точка восстановления не создавалась: для неё нужны права администратора.', tone: 'muted' }
    : { text: 'Точка восстановления не создавалась.', tone: 'muted' };
}

// The step before anything changes: an offer to save what the tweaks will
// touch. The shell shows it over the whole window until the user makes a
// copy or skips.
export default function FirstRun({ admin, onDone }: { admin: boolean; onDone: () => void }) {
  const heading = useRef<HTMLHeadingElement>(null);
  const [folder, setFolder] = useState('');
  const [picking, setPicking] = useState(false);
  const [restorePoint, setRestorePoint] = useState(true);
  const [saving, setSaving] = useState(false);
  const [skipping, setSkipping] = useState(false);
  const [failure, setFailure] = useState('');
  const [done, setDone] = useState<Done | null>(null);

  useEffect(() => heading.current?.focus(), []);

  const pick = async () => {
    setPicking(true);
    try {
      const chosen = await api.pickFolder();
      // An empty answer is the user closing the dialog: keep what was there.
      if (chosen) {
        setFolder(chosen);
        setFailure('');
      }
    } catch (error) {
      showError(error);
    } finally {
      setPicking(false);
    }
  };

  const save = async () => {
    setSaving(true);
    setFailure('');
    try {
      const reply = await api.backup(folder, restorePoint);
      setDone({ ...reply, askedRestorePoint: restorePoint });
      // The result stays on screen until «Продолжить»; the rest of the
      // window (the roll-back arrow) may update under it already.
      void snapshots.refresh();
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      setSaving(false);
    }
  };

  const skip = async () => {
    setSkipping(true);
    try {
      await api.skipBackup();
      await snapshots.refresh();
      onDone();
    } catch (error) {
      showError(error);
      setSkipping(false);
    }
  };

  const busy = picking || saving || skipping;

  return (
    <div class="first-run__panel">
      <span class="first-run__icon">
        <Icon name="disk" size={36} />
      </span>
      <h1 id="first-run-title" ref={heading} tabIndex={-1}>
        {done ? 'Резервная копия готова' : 'Сначала — резервная копия'}
      </h1>

      {done ? (
        <div class="stack" data-testid="first-run-result" role="status">
          <dl class="first-run__facts">
            <dt>Папка</dt>
            <dd class="first-run__path">{done.path}</dd>
          </dl>
          <p class="row">
            <Icon name="check" size={18} class="text-success" />
            <span>
              {pluralForm(done.regFiles, SAVED)} {plural(done.regFiles, FILES)} реестра.
            </span>
          </p>
          <p class={restorePointText(done).tone}>{restorePointText(done).text}</p>
          <div>
            <Button variant="primary" icon="arrow" data-testid="first-run-done" onClick={onDone}>
              Продолжить
            </Button>
          </div>
        </div>
      ) : (
        <>
          <p>
            Прежде чем что-то менять, Vorlix может сохранить копию всего, что затрагивают твики: каждого раздела
            реестра, текущей схемы питания и журнала изменений. Копия сохранится в папку, которую вы выберете.
          </p>

          <div class="first-run__folder">
            <Button
              icon="folder"
              busy={picking}
              disabled={saving || skipping}
              data-testid="first-run-pick"
              onClick={() => void pick()}
            >
              Выбрать папку
            </Button>
            {folder ? (
              <span class="first-run__path" data-testid="first-run-folder">
                {folder}
              </span>
            ) : (
              <span class="muted">{picking ? 'Выберите папку в окне Windows…' : 'Папка не выбрана'}</span>
            )}
          </div>

          <label class="check">
            <input
              type="checkbox"
              checked={restorePoint}
              disabled={busy}
              onChange={(event) => setRestorePoint(event.currentTarget.checked)}
            />
            <span>
              Также создать точку восстановления Windows
              {!admin && (
                <span class="first-run__hint muted">
                  Vorlix работает без прав администратора, поэтому точку восстановления сейчас создать не получится —
                  копия реестра сохранится в любом случае.
                </span>
              )}
            </span>
          </label>

          {saving && (
            <div class="stack first-run__progress">
              <ProgressBar label="Сохраняем резервную копию" />
              <p class="muted">
                {restorePoint
                  ? 'Сохраняем копию и создаём точку восстановления. Это может занять несколько минут.'
                  : 'Сохраняем копию…'}
              </p>
            </div>
          )}
          {failure && (
            <p role="alert" class="text-error">
              {failure}
            </p>
          )}

          <div class="first-run__actions">
            <Button
              variant="primary"
              icon="disk"
              busy={saving}
              disabled={!folder || picking || skipping}
              data-testid="first-run-backup"
              onClick={() => void save()}
            >
              Сделать копию
            </Button>
            <Button busy={skipping} disabled={picking || saving} data-testid="first-run-skip" onClick={() => void skip()}>
              Пропустить
            </Button>
          </div>
          {!folder && <p class="muted first-run__hint">Чтобы сделать копию, сначала выберите папку.</p>}
        </>
      )}
    </div>
  );
}
