import { useEffect, useState } from 'preact/hooks';
import { api, errorText } from '../api';
import { Button, Dialog } from '../design';

type Step =
  | { kind: 'ask' }
  | { kind: 'busy' }
  | { kind: 'restarting' }
  | { kind: 'declined' }
  | { kind: 'error'; text: string };

// The one dialog for every reply that says "admin": the action needs the
// program elevated, so offer to restart it that way.
export function ElevationDialog() {
  const [open, setOpen] = useState(false);
  const [step, setStep] = useState<Step>({ kind: 'ask' });

  useEffect(
    () =>
      api.onNeedsAdmin(() => {
        setStep({ kind: 'ask' });
        setOpen(true);
      }),
    [],
  );

  const restart = async () => {
    setStep({ kind: 'busy' });
    try {
      setStep((await api.elevate()) ? { kind: 'restarting' } : { kind: 'declined' });
    } catch (error) {
      setStep({ kind: 'error', text: errorText(error) });
    }
  };

  const busy = step.kind === 'busy';
  const restarting = step.kind === 'restarting';

  return (
    <Dialog
      open={open}
      title="Нужны права администратора"
      onClose={() => setOpen(false)}
      dismissible={!busy && !restarting}
      actions={
        restarting ? null : (
          <>
            <Button variant="primary" icon="bolt" busy={busy} onClick={restart}>
              Перезапустить с правами администратора
            </Button>
            <Button onClick={() => setOpen(false)} disabled={busy}>
              Отмена
            </Button>
          </>
        )
      }
    >
      {restarting ? (
        <p>Перезапускаем Vorlix с правами администратора. Окно откроется заново через несколько секунд.</p>
      ) : (
        <>
          <p>
            Это действие меняет системные настройки Windows, поэтому Vorlix должен работать от имени
            администратора.
          </p>
          <p class="muted">
            Программа перезапустится, а Windows спросит разрешение. После перезапуска повторите действие.
          </p>
          {step.kind === 'declined' && (
            <p role="alert" class="text-warning">
              Windows не выдала права администратора. Действие не выполнено, ничего не изменилось.
            </p>
          )}
          {step.kind === 'error' && (
            <p role="alert" class="text-error">
              {step.text}
            </p>
          )}
        </>
      )}
    </Dialog>
  );
}
