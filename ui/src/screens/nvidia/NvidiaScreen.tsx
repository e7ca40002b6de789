import { useEffect, useState } from 'preact/hooks';
import { api, type GameExe, type NvApplied, type NvOption, type NvPreset, type NvStatus } from '../../api';
import { showError } from '../../state/showError';
import { useSnapshot } from '../../state/snapshot';
import { Button, Card, Dialog, Icon, isIconName, plural, toast, Waiting } from '../../design';
import { GpuDriverFacts } from '../../pc/GpuDriverFacts';
import './nvidia.css';

const SETTINGS = ['настройка', 'настройки', 'настроек'] as const;
export const FPS_MAX = 1023;

// Choices not sent yet, by option key: a variant index, or the FPS limit itself.
type Pending = Record<string, number>;

// The label a pending choice stands for, as the confirmation lists it.
export function choiceText(option: NvOption, choice: number): string {
  if (option.custom) return choice === 0 ? 'выкл.' : `${choice} FPS`;
  return option.options[choice] ?? String(choice);
}

// What a preset would set, in the options' words.
export function presetLines(preset: NvPreset, options: readonly NvOption[]): string[] {
  return options.flatMap((o) => (o.key in preset.set ? [`${o.title}: ${choiceText(o, preset.set[o.key]!)}`] : []));
}

// The FPS limit as the driver takes it: a whole number from 0 (off) to 1023.
export function fpsLimit(typed: string): number | null {
  if (typed.trim() === '') return null;
  const n = Number(typed);
  if (!Number.isFinite(n)) return null;
  return Math.min(FPS_MAX, Math.max(0, Math.trunc(n)));
}

// «для всех игр» or «для cs2.exe».
function scopeWords(status: NvStatus | null): string {
  return !status || status.scope === 'global' ? 'для всех игр' : `для ${status.scope}`;
}

type Asking = { kind: 'apply' } | { kind: 'preset'; preset: NvPreset } | { kind: 'restore' } | null;

export default function NvidiaScreen() {
  const { snapshot } = useSnapshot();
  const games = snapshot?.games ?? [];
  const [gameId, setGameId] = useState('');
  const [exes, setExes] = useState<GameExe[]>([]);
  const [exe, setExe] = useState('');
  const [status, setStatus] = useState<NvStatus | null>(null);
  const [loading, setLoading] = useState(true);
  const [pending, setPending] = useState<Pending>({});
  const [asking, setAsking] = useState<Asking>(null);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<NvApplied | null>(null);

  const load = async (forExe: string) => {
    setLoading(true);
    try {
      setStatus(await api.nvidia(forExe));
    } catch (error) {
      showError(error);
    }
    setLoading(false);
  };
  useEffect(() => {
    void load(exe);
    setPending({});
  }, [exe]);

  const pickGame = async (id: string) => {
    setGameId(id);
    setResult(null);
    if (!id) {
      setExes([]);
      setExe('');
      return;
    }
    try {
      const found = await api.gameExes(id);
      setExes(found);
      setExe(found[0]?.path ?? '');
      if (found.length === 0) toast('В папке игры не нашлось исполняемых файлов.', 'error');
    } catch (error) {
      showError(error);
    }
  };

  // Every change to the driver asks first, closes its dialog before the
  // request (an "admin" answer opens the shared one), and reads the settings
  // back afterwards.
  const change = async (work: () => Promise<NvApplied | null>) => {
    setAsking(null);
    setBusy(true);
    try {
      const reply = await work();
      setResult(reply);
      setPending({});
    } catch (error) {
      showError(error);
    }
    setBusy(false);
    await load(exe);
  };
  const apply = () => change(() => api.nvidiaApply(pending, exe));
  const applyPreset = (preset: NvPreset) => change(() => api.nvidiaPreset(preset.key, exe));
  const restore = () =>
    change(async () => {
      const count = await api.nvidiaRestore();
      toast(count > 0 ? `Возвращено: ${plural(count, SETTINGS)}.` : 'Возвращать нечего.', 'success');
      return null;
    });
  const updateDriver = async () => {
    try {
      const app = await api.nvidiaUpdateDriver();
      toast(app ? 'Открываем NVIDIA App.' : 'NVIDIA App не установлена — открываем её страницу на сайте NVIDIA.', 'info');
    } catch (error) {
      showError(error);
    }
  };

  const options = status?.options ?? [];
  const changed = options.filter((o) => o.key in pending);
  const noCard = status !== null && !status.ok && !status.driver.found;
  const presets = (status?.presets ?? []).filter((p) => p.key !== 'default');
  const asItWas = status?.presets.find((p) => p.key === 'default');

  return (
    <div class="nvidia stack" data-testid="nvidia-screen">
      <header class="page-head">
        <h1>NVIDIA</h1>
        <p class="muted">
          Настройки 3D из Панели управления NVIDIA — для всех игр сразу или для одной. Vorlix запоминает прежние
          значения, и «Как было» возвращает их.
        </p>
      </header>
      {status === null ? (
        <Waiting class="page-state">Читаем настройки драйвера NVIDIA…</Waiting>
      ) : noCard ? (
        <div class="notice notice--blue stack" data-testid="nvidia-none">
          <strong>На этом ПК нет видеокарты NVIDIA с её драйвером.</strong>
          <p>Эти настройки только для видеокарт NVIDIA. Для AMD и Intel есть своя панель с советами.</p>
          <a href="#/gpu">Открыть панель AMD / Intel</a>
        </div>
      ) : (
        <>
          <DriverCard status={status} onUpdate={() => void updateDriver()} />
          <Card title="Для чего настраивать" icon="target" class="nvidia-scope">
            <div class="row nvidia-scope__row">
              <label class="stack nvidia-field">
                <span class="muted">Игра</span>
                <select
                  class="select"
                  data-testid="nvidia-scope"
                  value={gameId}
                  disabled={busy}
                  onChange={(event) => void pickGame(event.currentTarget.value)}
                >
                  <option value="">Все игры (глобальные настройки)</option>
                  {games.map((g) => (
                    <option key={g.id} value={g.id}>
                      {g.name}
                    </option>
                  ))}
                </select>
              </label>
              {exes.length > 1 && (
                <label class="stack nvidia-field">
                  <span class="muted">Файл игры</span>
                  <select
                    class="select"
                    data-testid="nvidia-exe"
                    value={exe}
                    disabled={busy}
                    onChange={(event) => setExe(event.currentTarget.value)}
                  >
                    {exes.map((x) => (
                      <option key={x.path} value={x.path}>
                        {x.path.split(/[\\/]/).pop()}
                      </option>
                    ))}
                  </select>
                </label>
              )}
            </div>
            <p class="muted" data-testid="nvidia-scope-text">
              {status.scope === 'global'
                ? 'Меняются глобальные настройки: они действуют во всех играх без своего профиля.'
                : `Меняется профиль игры ${status.scope}; чего в нём нет, берётся из глобальных настроек.`}
            </p>
          </Card>
          {!status.ok ? (
            <div class="notice notice--red stack" role="alert" data-testid="nvidia-error">
              <span>{status.error || 'Драйвер NVIDIA не ответил.'}</span>
              <Button icon="refresh" busy={loading} onClick={() => void load(exe)}>
                Попробовать снова
              </Button>
            </div>
          ) : (
            <>
              {result && <Result result={result} onClose={() => setResult(null)} />}
              <div class="card-grid nvidia-presets">
                {presets.map((p) => (
                  <PresetCard
                    key={p.key}
                    preset={p}
                    options={options}
                    disabled={busy || loading}
                    onApply={() => setAsking({ kind: 'preset', preset: p })}
                  />
                ))}
                <Card title={asItWas?.title ?? 'Как было'} icon="history" class="nvidia-preset">
                  <p class="muted">{asItWas?.desc || 'Вернуть все значения, которые меняла Vorlix'}</p>
                  <Button
                    icon="undo"
                    data-testid="nvidia-restore"
                    disabled={!status.has_backup || busy || loading}
                    onClick={() => setAsking({ kind: 'restore' })}
                  >
                    {status.has_backup ? 'Вернуть' : 'Vorlix ничего не менял'}
                  </Button>
                </Card>
              </div>
              <Card title={`Настройки ${scopeWords(status)}`} class="nvidia-options">
                <ul class="plain-list" aria-busy={loading ? 'true' : undefined}>
                  {options.map((o) => (
                    <OptionRow
                      key={o.key}
                      option={o}
                      pending={pending[o.key]}
                      disabled={busy || loading}
                      onChange={(choice) => {
                        const next = { ...pending };
                        const same = o.custom ? choice === o.value : choice === o.current;
                        if (same) delete next[o.key];
                        else next[o.key] = choice;
                        setPending(next);
                      }}
                    />
                  ))}
                </ul>
              </Card>
              <div class="action-bar nvidia-bar">
                <div class="row nvidia-bar__row">
                  <span class="muted">
                    {changed.length > 0
                      ? `Изменено: ${plural(changed.length, SETTINGS)}`
                      : 'Выберите значения — они применятся после подтверждения.'}
                  </span>
                  <div class="row">
                    <Button icon="undo" disabled={changed.length === 0 || busy} onClick={() => setPending({})}>
                      Сбросить
                    </Button>
                    <Button
                      variant="primary"
                      icon="bolt"
                      data-testid="nvidia-apply"
                      disabled={changed.length === 0 && !busy}
                      busy={busy}
                      onClick={() => setAsking({ kind: 'apply' })}
                    >
                      Применить ({changed.length})
                    </Button>
                  </div>
                </div>
              </div>
            </>
          )}
        </>
      )}
      <Dialog
        open={asking !== null}
        title={
          asking?.kind === 'restore'
            ? 'Вернуть настройки NVIDIA?'
            : asking?.kind === 'preset'
              ? `Применить «${asking.preset.title}»?`
              : 'Изменить настройки NVIDIA?'
        }
        onClose={() => setAsking(null)}
        actions={
          <>
            <Button
              variant="primary"
              data-testid={asking?.kind === 'restore' ? 'nvidia-restore-confirm' : 'nvidia-confirm'}
              onClick={() =>
                void (asking?.kind === 'restore'
                  ? restore()
                  : asking?.kind === 'preset'
                    ? applyPreset(asking.preset)
                    : apply())
              }
            >
              {asking?.kind === 'restore' ? 'Вернуть' : 'Применить'}
            </Button>
            <Button data-autofocus onClick={() => setAsking(null)}>
              Отмена
            </Button>
          </>
        }
      >
        {asking?.kind === 'restore' ? (
          <p>Все настройки, которые меняла Vorlix — глобальные и в профилях игр, — вернутся к прежним значениям.</p>
        ) : (
          <>
            <p>В драйвере NVIDIA изменятся настройки {scopeWords(status)}:</p>
            <ul class="nvidia-plan" data-testid="nvidia-plan">
              {(asking?.kind === 'preset'
                ? presetLines(asking.preset, options)
                : changed.map((o) => `${o.title}: ${choiceText(o, pending[o.key]!)}`)
              ).map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
            <p class="muted">Vorlix запомнит прежние значения: «Как было» вернёт их в любой момент.</p>
          </>
        )}
      </Dialog>
    </div>
  );
}

function DriverCard({ status, onUpdate }: { status: NvStatus; onUpdate: () => void }) {
  const d = status.driver;
  return (
    <Card title="Драйвер" icon="gpu" class="nvidia-driver">
      <div class="stack" data-testid="nvidia-driver">
        {d.found ? (
          <GpuDriverFacts driver={d} />
        ) : (
          <span class="muted">Драйвер видеокарты NVIDIA в реестре не найден.</span>
        )}
        <div class="row">
          <Button icon="refresh" data-testid="nvidia-update-driver" onClick={onUpdate}>
            {d.app ? 'Обновить в NVIDIA App' : 'Скачать NVIDIA App'}
          </Button>
        </div>
      </div>
    </Card>
  );
}

function Result({ result, onClose }: { result: NvApplied; onClose: () => void }) {
  return (
    <div
      class={`notice ${result.ok ? 'notice--green' : 'notice--amber'} nvidia-result`}
      role="status"
      data-testid="nvidia-result"
    >
      <div class="stack">
        <strong>{result.done > 0 ? `Применено: ${plural(result.done, SETTINGS)}` : 'Ничего не изменено'}</strong>
        {result.errors.length > 0 && (
          <ul class="plain-list">
            {result.errors.map((e) => (
              <li key={e}>{e}</li>
            ))}
          </ul>
        )}
        {result.note && (
          <p data-testid="nvidia-note">
            <Icon name="info" size={16} /> {result.note}
          </p>
        )}
      </div>
      <button type="button" class="notice__close" aria-label="Закрыть" onClick={onClose}>
        ×
      </button>
    </div>
  );
}

interface PresetProps {
  preset: NvPreset;
  options: readonly NvOption[];
  disabled: boolean;
  onApply: () => void;
}

function PresetCard({ preset, options, disabled, onApply }: PresetProps) {
  return (
    <Card title={preset.title} icon={isIconName(preset.icon) ? preset.icon : 'star'} class="nvidia-preset">
      <p class="muted">{preset.desc}</p>
      <ul class="nvidia-preset__lines">
        {presetLines(preset, options).map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      <Button variant="primary" data-testid={`nvidia-preset-${preset.key}`} disabled={disabled} onClick={onApply}>
        Применить
      </Button>
    </Card>
  );
}

interface OptionProps {
  option: NvOption;
  pending: number | undefined;
  disabled: boolean;
  onChange: (choice: number) => void;
}

function OptionRow({ option, pending, disabled, onChange }: OptionProps) {
  const id = `nvidia-option-${option.key}`;
  const marked = pending !== undefined;
  return (
    <li class={marked ? 'nvidia-option nvidia-option--pending' : 'nvidia-option'}>
      <div class="nvidia-option__text">
        <label for={id} class="nvidia-option__title">
          {option.title}
        </label>
        <span class="muted">{option.desc}</span>
      </div>
      {option.custom ? (
        <FpsField id={id} option={option} pending={pending} disabled={disabled} onChange={onChange} />
      ) : (
        <select
          id={id}
          class="select"
          data-testid={id}
          value={String(pending ?? option.current ?? '')}
          disabled={disabled}
          onChange={(event) => onChange(Number(event.currentTarget.value))}
        >
          {option.current === null && pending === undefined && (
            <option value="" disabled>
              Своё значение
            </option>
          )}
          {option.options.map((label, index) => (
            <option key={index} value={String(index)}>
              {label}
              {index === option.current ? ' — сейчас' : ''}
            </option>
          ))}
        </select>
      )}
    </li>
  );
}

function FpsField({ id, option, pending, disabled, onChange }: OptionProps & { id: string }) {
  const shown = pending ?? option.value;
  const [typed, setTyped] = useState(String(shown));
  useEffect(() => setTyped(String(shown)), [shown]);
  return (
    <div class="row nvidia-fps">
      <input
        id={id}
        class="select tnum nvidia-fps__input"
        type="number"
        min={0}
        max={FPS_MAX}
        step={1}
        inputMode="numeric"
        data-testid="nvidia-fpslimit"
        value={typed}
        disabled={disabled}
        aria-describedby={`${id}-hint`}
        onInput={(event) => setTyped(event.currentTarget.value)}
        onChange={(event) => {
          const n = fpsLimit(event.currentTarget.value);
          if (n === null) setTyped(String(shown));
          else {
            setTyped(String(n));
            onChange(n);
          }
        }}
      />
      <span class="muted" id={`${id}-hint`}>
        {option.value === 0 ? 'сейчас выкл.' : `сейчас ${option.value} FPS`} · 0 — без ограничения
      </span>
    </div>
  );
}
