// The pieces a game card and a game page share: play, the Steam links,
// the launch options and the FPS estimate.
import { useState } from 'preact/hooks';
import { api, ApiError, errorText, type FpsEstimate, type GameEntry, type SteamAction } from '../../api';
import { showError } from '../../state/showError';
import { Badge, Button, Icon, plural, toast } from '../../design';
import { verdictTone } from '../../games/catalog';

export function cannotLaunch(name: string): string {
  return `Vorlix не смог запустить «${name}»: для неё не найден способ запуска. Запустите игру через её лаунчер.`;
}

const GAMES_ACC = ['игру', 'игры', 'игр'] as const;

// «A», «B», «C» и ещё 2: a pile of failures names what failed, briefly.
export function nameList(names: readonly string[], most = 3): string {
  const shown = names.slice(0, most).map((name) => `«${name}»`);
  const rest = names.length - shown.length;
  if (rest > 0) return `${shown.join(', ')} и ещё ${rest}`;
  return shown.length > 1 ? `${shown.slice(0, -1).join(', ')} и ${shown.at(-1)}` : (shown[0] ?? '');
}

function launchFailed(game: GameEntry, error: unknown): void {
  // "admin" and "login" are answered centrally.
  if (error instanceof ApiError && (error.kind === 'admin' || error.kind === 'login')) return;
  const reason = errorText(error);
  toast(reason, 'error', {
    key: `launch-failed:${reason}`,
    subject: game.name,
    summary: (names) =>
      names.length === 1
        ? `Не удалось запустить «${names[0]}»: ${reason}`
        : `Не удалось запустить ${plural(names.length, GAMES_ACC)}: ${nameList(names)}. ${reason}`,
  });
}

function noWayToLaunch(game: GameEntry): void {
  toast(cannotLaunch(game.name), 'warning', {
    key: 'launch-none',
    subject: game.name,
    summary: (names) =>
      names.length === 1
        ? cannotLaunch(names[0]!)
        : `Vorlix не смог запустить ${plural(names.length, GAMES_ACC)}: ${nameList(names)} — для них не найден способ запуска. Запустите их через их лаунчеры.`,
  });
}

export function PlayButton({ game, compact = false }: { game: GameEntry; compact?: boolean }) {
  const [busy, setBusy] = useState(false);
  const play = async () => {
    setBusy(true);
    try {
      if (await api.launch(game.id)) toast(`Запускаем «${game.name}»…`, 'success');
      else noWayToLaunch(game);
    } catch (error) {
      launchFailed(game, error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button
      variant="primary"
      icon="play"
      class={compact ? 'btn--compact' : undefined}
      busy={busy}
      data-testid={`game-play-${game.id}`}
      onClick={() => void play()}
    >
      Играть<span class="visually-hidden"> в {game.name}</span>
    </Button>
  );
}

const STEAM_LINKS: readonly { action: SteamAction; label: string; icon: 'globe' | 'link' }[] = [
  { action: 'store', label: 'Магазин', icon: 'globe' },
  { action: 'details', label: 'В Steam', icon: 'link' },
];

// Both open the Steam client on the PC, not a web page: the window has no
// browser of its own to show the store in.
export function SteamLinks({ game, compact = false }: { game: GameEntry; compact?: boolean }) {
  const [busy, setBusy] = useState<SteamAction | null>(null);
  if (game.source !== 'steam' || game.appid === null) return null;
  const open = async (action: SteamAction) => {
    setBusy(action);
    try {
      await api.steam(game.appid!, action);
      toast('Открываем Steam…', 'info');
    } catch (error) {
      showError(error);
    } finally {
      setBusy(null);
    }
  };
  return (
    <>
      {STEAM_LINKS.map((link) => (
        <Button
          key={link.action}
          icon={link.icon}
          class={compact ? 'btn--compact' : undefined}
          busy={busy === link.action}
          title={link.action === 'store' ? 'Страница игры в магазине Steam' : 'Страница игры в библиотеке Steam'}
          onClick={() => void open(link.action)}
        >
          {link.label}
          <span class="visually-hidden">: {game.name}</span>
        </Button>
      ))}
    </>
  );
}

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function LaunchOptions({ text, name }: { text: string; name: string }) {
  const copy = async () => {
    if (await copyText(text)) {
      toast('Параметры скопированы. В Steam: Свойства игры → Общие → Параметры запуска.', 'success');
    } else {
      toast('Не получилось скопировать. Выделите параметры и нажмите Ctrl+C.', 'warning');
    }
  };
  return (
    <div class="launch-options">
      <span class="launch-options__label muted">Параметры запуска Steam</span>
      <div class="launch-options__row">
        <code class="launch-options__text">{text}</code>
        <button
          type="button"
          class="icon-button"
          title="Скопировать параметры запуска"
          aria-label={`Скопировать параметры запуска ${name}`}
          onClick={() => void copy()}
        >
          <Icon name="copy" size={16} />
        </button>
      </div>
    </div>
  );
}

export function FpsLine({
  fps,
  detailed = false,
  compact = false,
}: {
  fps: FpsEstimate | null;
  detailed?: boolean;
  // Cards: the figures and the verdict's colour, without its word.
  compact?: boolean;
}) {
  if (!fps) return <span class="muted fps-line">нет оценки FPS</span>;
  if (compact) {
    return (
      <span class="fps-line fps-line--compact tnum" title={fps.verdict.label}>
        <span class={`fps-line__dot fps-line__dot--${verdictTone(fps.verdict.colour)}`} aria-hidden="true" />
        <strong>{fps['1080']}</strong>
        <span class="muted">/</span>
        <strong>{fps['1440']}</strong>
        <span class="muted">FPS</span>
        <span class="visually-hidden">
          {' '}
          в 1080p и 1440p, {fps.verdict.label}
        </span>
      </span>
    );
  }
  return (
    <span class="fps-line">
      <span class="fps-line__figures tnum">
        <span>
          <span class="muted">1080p</span> <strong>{fps['1080']}</strong>
        </span>
        <span>
          <span class="muted">1440p</span> <strong>{fps['1440']}</strong>
        </span>
        <span class="muted">FPS</span>
      </span>
      <Badge tone={verdictTone(fps.verdict.colour)}>{fps.verdict.label || 'Оценка'}</Badge>
      {detailed && fps.fixed && <span class="fps-line__note fps-line__note--own">ваш замер</span>}
      {detailed && !fps.fixed && fps.community > 0 && (
        <span class="fps-line__note muted">по отзывам игроков: {fps.community}</span>
      )}
    </span>
  );
}
