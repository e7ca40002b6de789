import { useState } from 'preact/hooks';
import { api } from '../api';
import { Button, Dialog, plural, toast } from '../design';
import { showError } from '../state/showError';
import { snapshots, useSnapshot } from '../state/snapshot';

// The journal counts values and commands, not tweaks: one tweak may hold several.
const VALUES = ['значение', 'значения', 'значений'] as const;
const TWEAKS = ['твик', 'твика', 'твиков'] as const;

// The red arrow at the bottom of the navigation column: on every screen,
// whenever the change journal has something to undo.
export function RollbackSlot() {
  const { snapshot } = useSnapshot();
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);

  const rollback = async () => {
    // Closed first: an "admin" answer opens the shared dialog instead.
    setAsking(false);
    setBusy(true);
    try {
      const count = await api.restoreAll();
      toast(
        count > 0
          ? `Возвращено ${plural(count, VALUES)} настроек Windows. Для части из них может понадобиться перезагрузка.`
          : 'Возвращать было нечего: Vorlix ничего не менял.',
        'success',
      );
    } catch (error) {
      showError(error);
    } finally {
      await snapshots.refresh();
      setBusy(false);
    }
  };

  // Kept while the request runs, even if a reload in between says the
  // journal is empty already.
  if (!snapshot?.has_backup && !busy) return null;
  const mine = snapshot?.tweaks.filter((tweak) => tweak.applied && tweak.revertible) ?? [];

  return (
    <>
      <Button
        class="rollback"
        variant="danger"
        icon="undo"
        busy={busy}
        data-testid="rollback"
        title="Вернуть все изменения Vorlix"
        onClick={() => setAsking(true)}
      >
        {busy ? 'Возвращаем…' : 'Вернуть всё'}
      </Button>
      <Dialog
        open={asking}
        title="Вернуть все изменения Vorlix?"
        onClose={() => setAsking(false)}
        actions={
          <>
            <Button variant="danger" icon="undo" data-testid="rollback-confirm" onClick={() => void rollback()}>
              Вернуть всё
            </Button>
            <Button data-autofocus onClick={() => setAsking(false)}>
              Отмена
            </Button>
          </>
        }
      >
        {mine.length > 0 && (
          <>
            <p>Выключатся {plural(mine.length, TWEAKS)}, включённые через Vorlix:</p>
            <ul class="rollback-list" data-testid="rollback-list">
              {mine.map((tweak) => (
                <li key={tweak.id}>{tweak.title}</li>
              ))}
            </ul>
          </>
        )}
        <p>
          Vorlix вернёт прежние значения всех параметров реестра, которые он менял (твики и профили Windows для игр), и
          отменит действие своих команд: настройки Windows станут такими, какими были до программы.
        </p>
        <p class="muted">Для части изменений может понадобиться перезагрузка компьютера.</p>
      </Dialog>
    </>
  );
}
