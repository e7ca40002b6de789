import { useRef, useState } from 'preact/hooks';
import { api, errorText, type FpsEstimate, type GameEntry, type Resolution } from '../api';
import { snapshots } from '../state/snapshot';
import { Button, Dialog, toast } from '../design';
import { MAX_FPS, parseFps, RESOLUTIONS } from './catalog';
import './fps-fix.css';

interface Props {
  name: string;
  game: GameEntry;
  // The estimate the catalogue shows; its figure for the chosen resolution
  // goes with the measurement, so the program knows what it is correcting.
  fps: FpsEstimate;
  onClose: () => void;
}

export const INVALID_FPS = `Введите, сколько кадров в секунду вы видите в игре: число больше нуля и не больше ${MAX_FPS}.`;
export const REFUSED_FPS = 'Программа не приняла замер. Проверьте число и попробуйте ещё раз.';

export function FpsFixDialog({ name, game, fps, onClose }: Props) {
  const usable = RESOLUTIONS.filter((resolution) => fps[resolution.key] > 0);
  const [resolution, setResolution] = useState<Resolution>(usable[0]?.key ?? '1080');
  const [value, setValue] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (busy) return;
    const measured = parseFps(value);
    const est = fps[resolution];
    if (measured === null) {
      setProblem(INVALID_FPS);
      input.current?.focus();
      return;
    }
    setProblem(null);
    setBusy(true);
    try {
      const reply = await api.gameFps(game.id, measured, est);
      if (!reply.ok) {
        setProblem(REFUSED_FPS);
        setBusy(false);
        return;
      }
      // The corrected figures come from the program, not from arithmetic
      // here: its multiplier is clamped and shared with the other screens.
      await snapshots.refresh();
      toast(`Замер для «${name}» сохранён. Оценки FPS теперь учитывают его.`, 'success');
      onClose();
    } catch (error) {
      setProblem(errorText(error));
      setBusy(false);
    }
  };

  return (
    <Dialog open title={`Мой FPS — ${name}`} onClose={onClose} dismissible={!busy}>
      <form class="fps-fix stack" onSubmit={(event) => void submit(event)} noValidate>
        <p class="muted">
          Сыграйте пару минут с обычными настройками и введите средний FPS. Vorlix поправит оценку этой игры под ваш
          компьютер.
        </p>
        <fieldset class="fps-fix__resolutions" disabled={busy}>
          <legend>Разрешение</legend>
          {RESOLUTIONS.map((option) => (
            <label key={option.key} class="check">
              <input
                type="radio"
                name="fps-fix-resolution"
                value={option.key}
                checked={resolution === option.key}
                disabled={fps[option.key] <= 0}
                onChange={() => setResolution(option.key)}
              />
              <span>
                {option.label} <span class="muted tnum">(сейчас оценка {fps[option.key]} FPS)</span>
              </span>
            </label>
          ))}
        </fieldset>
        <label class="fps-fix__field">
          <span>Ваш FPS в {RESOLUTIONS.find((option) => option.key === resolution)!.label}</span>
          <input
            ref={input}
            data-testid="fps-fix-input"
            class="fps-fix__input tnum"
            type="text"
            inputMode="decimal"
            autocomplete="off"
            value={value}
            disabled={busy}
            aria-invalid={problem === INVALID_FPS ? 'true' : undefined}
            aria-describedby={problem ? 'fps-fix-problem' : undefined}
            data-autofocus
            onInput={(event) => {
              setValue(event.currentTarget.value);
              if (problem) setProblem(null);
            }}
          />
        </label>
        {problem && (
          <p id="fps-fix-problem" class="text-error" role="alert">
            {problem}
          </p>
        )}
        <footer class="dialog__actions">
          <Button data-testid="fps-fix-submit" type="submit" variant="primary" icon="check" busy={busy}>
            Сохранить
          </Button>
          <Button onClick={onClose} disabled={busy}>
            Отмена
          </Button>
        </footer>
      </form>
    </Dialog>
  );
}
