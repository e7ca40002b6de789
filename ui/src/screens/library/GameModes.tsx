// The game page's ready modes: what each sets and the frame rate it should
// give against the target, applied in one click (the Windows profile of the
// game's file and, for CS2 and GTA V, the game's own graphics config), with
// CS2's current values against the pro preset and GTA V's files.
import { useEffect, useState } from 'preact/hooks';
import {
  api,
  errorText,
  type Cs2Status,
  type GameEntry,
  type GameMode,
  type GameModes as Modes,
  type ModeApplied,
  type Preset,
} from '../../api';
import { showError } from '../../state/showError';
import { Badge, Button, Card, Icon, plural, toast, Waiting } from '../../design';
import './modes.css';

const FILES = ['файл', 'файла', 'файлов'] as const;
const VALUES = ['значение', 'значения', 'значений'] as const;

type Loaded<T> = { state: 'loading' } | { state: 'failed'; text: string } | { state: 'ready'; value: T };

export function GameModes({
  game,
  presets,
  admin,
}: {
  game: GameEntry;
  presets: Record<string, Preset>;
  admin: boolean;
}) {
  const [modes, setModes] = useState<Loaded<Modes>>({ state: 'loading' });
  const [cs2, setCs2] = useState<Cs2Status | null>(null);
  const [withProfile, setWithProfile] = useState(admin);
  const [busy, setBusy] = useState<string | null>(null);
  const [result, setResult] = useState<{ title: string; applied: ModeApplied } | null>(null);
  const [reload, setReload] = useState(0);

  useEffect(() => {
    let live = true;
    api.gameModes(game.id).then(
      (value) => {
        if (!live) return;
        setModes({ state: 'ready', value });
        if (value.cs2) api.cs2Status().then((s) => live && setCs2(s), () => live && setCs2(null));
      },
      (error) => live && setModes({ state: 'failed', text: errorText(error) }),
    );
    return () => {
      live = false;
    };
  }, [game.id, reload]);

  useEffect(() => setWithProfile(admin), [admin]);

  if (modes.state === 'loading') {
    return (
      <Card title="Режимы игры" icon="sliders" class="game-modes">
        <Waiting>Считаем режимы…</Waiting>
      </Card>
    );
  }
  if (modes.state === 'failed') {
    return (
      <Card title="Режимы игры" icon="sliders" class="game-modes">
        <p class="muted" data-testid="modes-error">
          {modes.text}
        </p>
      </Card>
    );
  }
  const m = modes.value;

  const apply = async (mode: GameMode) => {
    setBusy(mode.id);
    try {
      // The largest of the game's files is the game itself (the launcher and tools are smaller).
      const exe = withProfile ? (await api.gameExes(game.id))[0]?.path : undefined;
      const applied = await api.applyMode(game.id, mode.id, mode.win, exe);
      setResult({ title: mode.title, applied });
      if (applied.ok) toast(`Режим «${mode.title}» применён: ${applied.done.join(', ')}.`, 'success');
      else if (applied.errors.length === 0) toast('Для этой игры Vorlix может применить только профиль Windows.', 'warning');
      setReload((n) => n + 1);
    } catch (error) {
      showError(error);
    } finally {
      setBusy(null);
    }
  };

  const restore = async (what: 'cs2' | 'gta') => {
    setBusy(`restore-${what}`);
    try {
      if (what === 'cs2') {
        await api.cs2Restore();
        toast('Конфиг CS2 возвращён к состоянию до первого изменения Vorlix.', 'success');
      } else {
        const n = await api.gtaRestore();
        toast(`Настройки GTA V возвращены: ${plural(n, FILES)}.`, 'success');
      }
      setResult(null);
      setReload((n) => n + 1);
    } catch (error) {
      showError(error);
    } finally {
      setBusy(null);
    }
  };

  return (
    <Card
      title="Режимы игры"
      icon="sliders"
      class="game-modes"
      aside={
        <span class="muted tnum" data-testid="modes-target">
          Цель {m.target} FPS · {m.res} · {m.hz} Гц
        </span>
      }
    >
      <p class="muted">
        Готовые наборы настроек с ожидаемым FPS. Режим задаёт профиль Windows для файла игры
        {game.appid === 730 ? ' и пишет видеоконфиг CS2' : m.gta ? ' и пишет настройки графики GTA V' : ''}; остальное
        выставьте в самой игре по списку.
      </p>
      {(m.cs2_running || m.gta_running) && (
        <p class="row game-modes__warn" role="alert" data-testid="modes-running">
          <Icon name="alert" size={18} />
          <span>
            {m.cs2_running
              ? 'CS2 запущена: закройте её, иначе игра перезапишет настройки при выходе.'
              : 'GTA V или RP-клиент запущены: закройте их, иначе игра перезапишет настройки при выходе.'}
          </span>
        </p>
      )}
      {game.folder && (
        <label class="row game-modes__profile">
          <input
            type="checkbox"
            checked={withProfile}
            data-testid="modes-with-profile"
            onChange={(event) => setWithProfile(event.currentTarget.checked)}
          />
          <span>
            Заодно задать профиль Windows для файла игры
            {!admin && <span class="muted"> (нужны права администратора)</span>}
          </span>
        </label>
      )}

      <ul class="plain-list card-grid mode-cards">
        {m.modes.map((mode) => (
          <li key={mode.id} class="card card--tile mode-card" data-testid={`mode-${mode.id}`}>
            <div class="mode-card__head">
              <Icon name={mode.icon} size={20} class="mode-card__icon" />
              <strong class="mode-card__title">{mode.title}</strong>
            </div>
            <p class="mode-card__fps tnum">
              <Badge tone={mode.ok ? 'green' : 'amber'}>
                ≈ {mode.fps} FPS
              </Badge>
              <span class="muted"> цель {m.target}</span>
            </p>
            <p class="mode-card__desc">{mode.desc}</p>
            <p class="muted mode-card__win">Профиль Windows: «{presets[mode.win]?.title ?? mode.win}»</p>
            <ul class="mode-card__settings">
              {mode.settings.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
            <Button
              class="btn--compact mode-card__apply"
              variant={mode.id === 'pro' ? 'primary' : 'secondary'}
              icon="check"
              data-testid={`mode-apply-${mode.id}`}
              busy={busy === mode.id}
              disabled={busy !== null && busy !== mode.id}
              onClick={() => void apply(mode)}
            >
              Применить
            </Button>
          </li>
        ))}
      </ul>

      {result && <ApplyResult title={result.title} applied={result.applied} />}
      {cs2 && cs2.found && (
        <Cs2Table status={cs2} busy={busy} onRestore={() => void restore('cs2')} />
      )}
      {m.gta && <GtaFiles modes={m} busy={busy} onRestore={() => void restore('gta')} />}
    </Card>
  );
}

function ApplyResult({ title, applied }: { title: string; applied: ModeApplied }) {
  return (
    <div class="mode-result stack" role="status" data-testid="mode-result">
      <strong>Режим «{title}»</strong>
      {applied.done.length > 0 && (
        <ul class="mode-result__list">
          {applied.done.map((line) => (
            <li key={line} class="row">
              <Icon name="check" size={16} class="text-success" /> {line}
            </li>
          ))}
        </ul>
      )}
      {applied.errors.length > 0 && (
        <ul class="mode-result__list" data-testid="mode-errors">
          {applied.errors.map((line) => (
            <li key={line} class="row text-error">
              <Icon name="alert" size={16} /> {line}
            </li>
          ))}
        </ul>
      )}
      {applied.done.length === 0 && applied.errors.length === 0 && (
        <p class="muted">Ничего не изменено: для этой игры нет файла настроек, а профиль Windows не выбран.</p>
      )}
    </div>
  );
}

interface ConfigHeadProps {
  title: string;
  what: 'cs2' | 'gta';
  label: string;
  // A saved copy exists to put back.
  ready: boolean;
  busy: string | null;
  onRestore: () => void;
}

// A config's heading with its restore button.
function ConfigHead({ title, what, label, ready, busy, onRestore }: ConfigHeadProps) {
  const mine = `restore-${what}`;
  return (
    <div class="mode-config__head">
      <h3>{title}</h3>
      <Button
        class="btn--compact"
        icon="undo"
        data-testid={`${what}-restore`}
        busy={busy === mine}
        disabled={!ready || (busy !== null && busy !== mine)}
        onClick={onRestore}
      >
        {label}
      </Button>
    </div>
  );
}

function Cs2Table({ status, busy, onRestore }: { status: Cs2Status; busy: string | null; onRestore: () => void }) {
  const changing = status.changes.filter((row) => !row.same).length;
  return (
    <section class="mode-config stack" data-testid="cs2-config">
      <ConfigHead title="Видеоконфиг CS2 и про-пресет" what="cs2" label="Вернуть конфиг" ready={status.has_backup}
        busy={busy} onRestore={onRestore} />
      <p class="muted">
        {changing === 0
          ? 'Все значения уже как в про-пресете.'
          : `Про-пресет изменит ${plural(changing, VALUES)}; разрешение, частота и остальные строки останутся как есть.`}
        {status.res && ` Разрешение в конфиге: ${status.res}${status.aspect ? ` (${status.aspect})` : ''}.`}
      </p>
      <table class="mode-table">
        <thead>
          <tr>
            <th scope="col">Настройка</th>
            <th scope="col">Сейчас</th>
            <th scope="col">Про-пресет</th>
            <th scope="col">
              <span class="visually-hidden">Изменится</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {status.changes.map((row) => (
            <tr key={row.key} data-testid={`cs2-row-${row.key}`} data-same={row.same ? 'true' : 'false'}>
              <th scope="row">{row.label}</th>
              <td class="tnum">{row.old}</td>
              <td class="tnum">{row.new}</td>
              <td>{row.same ? <Badge>то же</Badge> : <Badge tone="blue">изменится</Badge>}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

function GtaFiles({ modes, busy, onRestore }: { modes: Modes; busy: string | null; onRestore: () => void }) {
  return (
    <section class="mode-config stack" data-testid="gta-config">
      <ConfigHead title="Файлы настроек GTA V" what="gta" label="Вернуть настройки" ready={modes.gta_backup}
        busy={busy} onRestore={onRestore} />
      <ul class="plain-list stack">
        {modes.gta_status.map((file) => (
          <li key={file.path} class="row mode-config__file">
            <strong>{file.name}</strong>
            {file.error ? (
              <span class="text-error">{file.error}</span>
            ) : (
              <span class="muted">
                {file.diff === 0
                  ? 'уже как в режиме «Баланс»'
                  : `«Баланс» изменит ${plural(file.diff, VALUES)}`}
                {file.has_backup ? ' · есть сохранённая копия' : ''}
              </span>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
