import { useEffect, useState } from 'preact/hooks';
import { api, errorText, NO_PRESET, type GameEntry, type GameExe, type Preset } from '../../api';
import { showError } from '../../state/showError';
import { snapshots, useSnapshot } from '../../state/snapshot';
import { Badge, Button, Card, Dialog, formatSize, Icon, Spinner, toast, Waiting } from '../../design';
import { FpsFixDialog } from '../../games/FpsFixDialog';
import { GameArt } from '../../games/GameArt';
import { GameModes } from './GameModes';
import { FpsLine, LaunchOptions, PlayButton, SteamLinks } from './GameActions';
import { PathText } from './PathText';
import { fileName, LIBRARY, WAITING_FOR_GAMES, presetEffects, presetList, sourceLabel } from '../../games/library';

const GIB = 1024 ** 3;
// The wide picture first; many games only have the store header.
const BANNER = ['hero', 'header'] as const;

function BackLink() {
  return (
    <a class="back-link" href={`#/${LIBRARY}`}>
      <Icon name="back" size={18} />
      Библиотека
    </a>
  );
}

export function GamePage({ id }: { id: string }) {
  const { snapshot, error } = useSnapshot();
  const game = snapshot?.games.find((entry) => entry.id === id);
  const [fixing, setFixing] = useState(false);

  if (!game) {
    const waiting = snapshot === null ? !error : !snapshot.games_done;
    return (
      <div class="game-page" data-testid="game-page">
        <BackLink />
        {waiting ? (
          <Waiting class="page-state">{WAITING_FOR_GAMES}</Waiting>
        ) : (
          <div class="stack page-state">
            <h1>Игра не найдена</h1>
            <p class="muted">
              {snapshot
                ? 'Её нет в списке установленных игр: возможно, её удалили или перенесли. Вернитесь в библиотеку и поищите игры заново.'
                : errorText(error)}
            </p>
          </div>
        )}
      </div>
    );
  }

  return (
    <div class="game-page" data-testid="game-page">
      <BackLink />
      <header class="page-head game-hero">
        <GameArt name={game.name} appid={game.appid} kinds={BANNER} class="game-hero__art" />
        <div class="game-hero__info">
          <h1>{game.name}</h1>
          <div class="row">
            <Badge>{sourceLabel(game.source)}</Badge>
            {game.size_gb > 0 && <span class="muted tnum">{formatSize(game.size_gb * GIB)}</span>}
          </div>
          {game.fps || snapshot!.ready ? (
            <div class="row game-hero__fps">
              <FpsLine fps={game.fps} detailed />
              {game.fps && (
                <Button class="btn--compact" data-testid="game-fps-fix" onClick={() => setFixing(true)}>
                  Мой FPS
                </Button>
              )}
            </div>
          ) : (
            <span class="muted">Оценка FPS появится, когда Vorlix определит железо.</span>
          )}
          <div class="row">
            <PlayButton game={game} />
            <SteamLinks game={game} />
          </div>
        </div>
      </header>

      <div class="game-page__facts">
        <Folder path={game.folder} />
        {game.launch && (
          <Card raised>
            <LaunchOptions text={game.launch} name={game.name} />
          </Card>
        )}
      </div>

      <GameModes game={game} presets={snapshot!.presets} admin={snapshot!.admin} />
      <Profile game={game} presets={snapshot!.presets} admin={snapshot!.admin} />
      {fixing && game.fps && (
        <FpsFixDialog name={game.name} game={game} fps={game.fps} onClose={() => setFixing(false)} />
      )}
    </div>
  );
}

function Folder({ path }: { path: string }) {
  const [busy, setBusy] = useState(false);
  if (!path) return null;
  const open = async () => {
    setBusy(true);
    try {
      await api.openFolder(path);
    } catch (error) {
      showError(error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card raised class="game-folder">
      <span class="muted">Папка игры</span>
      <div class="game-folder__row">
        <PathText path={path} />
        <Button class="btn--compact" icon="folder" busy={busy} onClick={() => void open()}>
          Открыть папку
        </Button>
      </div>
    </Card>
  );
}

type Exes = { state: 'loading' } | { state: 'failed'; text: string } | { state: 'ready'; exes: GameExe[] };

interface Asking {
  index: number;
  presetId: string;
}

function Profile({ game, presets, admin }: { game: GameEntry; presets: Record<string, Preset>; admin: boolean }) {
  const [exes, setExes] = useState<Exes>({ state: 'loading' });
  const [attempt, setAttempt] = useState(0);
  // The row whose request is under way, and what it does.
  const [busy, setBusy] = useState<{ index: number; action: string } | null>(null);
  const [asking, setAsking] = useState<Asking | null>(null);
  const list = presetList(presets);

  useEffect(() => {
    let live = true;
    setExes({ state: 'loading' });
    api.gameExes(game.id).then(
      (found) => live && setExes({ state: 'ready', exes: found }),
      (error) => live && setExes({ state: 'failed', text: errorText(error) }),
    );
    return () => {
      live = false;
    };
  }, [game.id, attempt]);

  const setPreset = (index: number, preset: string) =>
    setExes((current) =>
      current.state === 'ready'
        ? { state: 'ready', exes: current.exes.map((exe, i) => (i === index ? { ...exe, preset } : exe)) }
        : current,
    );

  const run = async (index: number, action: string, request: () => Promise<string>, done: string) => {
    setBusy({ index, action });
    try {
      setPreset(index, await request());
      toast(done, 'success');
    } catch (error) {
      showError(error);
    } finally {
      setBusy(null);
    }
  };

  const apply = (index: number, presetId: string) => {
    // Closed before the request: an "admin" answer opens the shared
    // elevation dialog, and two dialogs must not be up at once.
    setAsking(null);
    if (exes.state !== 'ready') return;
    const exe = exes.exes[index]!.path;
    const title = presets[presetId]?.title ?? presetId;
    void run(
      index,
      presetId,
      async () => {
        const after = await api.applyPreset(exe, presetId);
        // The journal now holds the previous values: the roll-back arrow shows.
        void snapshots.refresh();
        return after;
      },
      `«${title}» применён к ${fileName(exe)}. Он подействует при следующем запуске игры.`,
    );
  };

  const reset = (index: number) => {
    if (exes.state !== 'ready') return;
    const exe = exes.exes[index]!.path;
    void run(index, 'reset', () => api.resetPreset(exe), `Настройки Windows для ${fileName(exe)} сброшены.`);
  };

  const askingExe = asking && exes.state === 'ready' ? exes.exes[asking.index] : undefined;
  const askingPreset = asking ? presets[asking.presetId] : undefined;

  return (
    <Card title="Профиль Windows для игры" icon="window" class="game-profile">
      <div class="game-profile__about stack">
        <p>
          Выберите профиль для каждого файла игры: Vorlix задаст для него три настройки Windows. Настройки внутри самой
          игры не меняются.
        </p>
        <details class="game-profile__more">
          <summary>Что это?</summary>
        <ul class="game-profile__settings">
          <li>
            <strong>Видеокарта.</strong> На компьютере с двумя видеокартами (например, на ноутбуке со встроенной)
            Windows сама выбирает, какую дать игре. Можно закрепить мощную или энергосберегающую.
          </li>
          <li>
            <strong>Оптимизация полноэкранного режима.</strong> Windows по-своему выводит полноэкранные игры; если её
            выключить, некоторые игры идут ровнее и с меньшей задержкой.
          </li>
          <li>
            <strong>Приоритет процессора.</strong> С повышенным приоритетом Windows отдаёт процессор игре раньше
            фоновых программ. Он задаётся по имени файла и действует на все файлы с таким именем.
          </li>
        </ul>
        <p class="muted">
          Прежние значения Vorlix записывает в журнал изменений: красная стрелка «Вернуть всё» внизу меню вернёт их.
          «Сбросить» убирает эти настройки у файла, и Windows снова решает сама.
        </p>
        </details>
        {!admin && (
          <p class="row game-profile__note">
            <Icon name="alert" size={18} />
            <span>
              Vorlix работает без прав администратора. Чтобы применить профиль, программа предложит перезапуск с
              правами.
            </span>
          </p>
        )}
      </div>

      <h3 class="game-profile__files">Файлы игры</h3>
      {exes.state === 'loading' ? (
        <Waiting>Ищем исполняемые файлы…</Waiting>
      ) : exes.state === 'failed' ? (
        <div class="stack">
          <p role="alert" class="text-error">
            {exes.text}
          </p>
          <div>
            <Button icon="refresh" onClick={() => setAttempt((n) => n + 1)}>
              Попробовать снова
            </Button>
          </div>
        </div>
      ) : exes.exes.length === 0 ? (
        <p class="muted">В папке игры не нашлось исполняемых файлов: возможно, игру удалили или перенесли.</p>
      ) : (
        <ul class="plain-list exe-list">
          {exes.exes.map((exe, index) => (
            <ExeRow
              key={exe.path}
              exe={exe}
              index={index}
              presets={list}
              busy={busy}
              onApply={(presetId) => setAsking({ index, presetId })}
              onReset={() => reset(index)}
            />
          ))}
        </ul>
      )}

      <Dialog
        open={askingExe !== undefined && askingPreset !== undefined}
        title={`Применить «${askingPreset?.title ?? ''}»?`}
        onClose={() => setAsking(null)}
        actions={
          <>
            <Button
              variant="primary"
              icon="check"
              data-testid="preset-confirm"
              onClick={() => asking && apply(asking.index, asking.presetId)}
            >
              Применить
            </Button>
            <Button data-autofocus onClick={() => setAsking(null)}>
              Отмена
            </Button>
          </>
        }
      >
        {askingExe && askingPreset && (
          <>
            <p>Vorlix изменит настройки Windows для этого файла:</p>
            <PathText path={askingExe.path} />
            {askingPreset.desc && <p>{askingPreset.desc}</p>}
            <ul class="preset-effects">
              {presetEffects(askingPreset).map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
            <p class="muted">
              Прежние значения попадут в журнал: красная стрелка «Вернуть всё» отменит изменение. Если игра запущена,
              настройки подействуют после её перезапуска.
            </p>
            {!admin && (
              <p class="text-warning">Для этого нужны права администратора: Vorlix предложит перезапуститься с ними.</p>
            )}
          </>
        )}
      </Dialog>
    </Card>
  );
}

interface ExeRowProps {
  exe: GameExe;
  index: number;
  presets: [string, Preset][];
  busy: { index: number; action: string } | null;
  onApply: (presetId: string) => void;
  onReset: () => void;
}

// The presets as cards, one set per file: the one in force is marked, and
// choosing another asks first.
function ExeRow({ exe, index, presets, busy, onApply, onReset }: ExeRowProps) {
  const name = fileName(exe.path);
  const configured = exe.preset !== NO_PRESET;
  const rowBusy = busy?.index === index;
  return (
    <li class="exe-row" data-testid={`exe-row-${index}`}>
      <div class="exe-row__head">
        <div class="exe-row__file">
          <strong class="exe-row__name">{name}</strong>
          <PathText path={exe.path} class="exe-row__path muted" />
        </div>
        <span class="exe-row__preset">
          <span class="muted">Сейчас: </span>
          <span data-testid={`exe-preset-${index}`}>
            <Badge tone={configured ? 'blue' : 'neutral'}>{exe.preset}</Badge>
          </span>
        </span>
        <Button
          class="btn--compact"
          icon="undo"
          data-testid={`preset-reset-${index}`}
          title="Убрать настройки Vorlix у этого файла"
          busy={rowBusy && busy!.action === 'reset'}
          disabled={!configured || (busy !== null && !(rowBusy && busy!.action === 'reset'))}
          onClick={onReset}
        >
          Сбросить
        </Button>
      </div>
      <div class="preset-cards" role="group" aria-label={`Профиль для ${name}`}>
        {presets.map(([presetId, preset]) => {
          const current = exe.preset === preset.title;
          const working = rowBusy && busy!.action === presetId;
          return (
            <button
              key={presetId}
              type="button"
              class={current ? 'card card--tile preset-card preset-card--current' : 'card card--tile preset-card'}
              data-testid={`preset-${presetId}-${index}`}
              aria-pressed={current ? 'true' : 'false'}
              aria-busy={working ? 'true' : undefined}
              disabled={busy !== null && !working}
              onClick={() => !working && !current && onApply(presetId)}
            >
              <span class="preset-card__title">
                {working ? <Spinner size={14} label={null} /> : current ? <Icon name="check" size={16} /> : null}
                {preset.title}
              </span>
              <span class="preset-card__desc muted">{preset.desc}</span>
              {current && <span class="preset-card__tag">действует</span>}
            </button>
          );
        })}
      </div>
    </li>
  );
}
