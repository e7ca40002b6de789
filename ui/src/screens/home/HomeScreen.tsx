import type { ComponentType } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { api, errorText, type Snapshot } from '../../api';
import { useJob } from '../../state/jobs';
import { SnapshotState, useSnapshot } from '../../state/snapshot';
import { useConnection } from '../../state/useConnection';
import { Badge, Button, Card, formatNumber, Icon, plural, pluralForm, ProgressBar } from '../../design';
import { CleanHomeCard } from './CleanHomeCard';
import { AccountCard } from './AccountCard';
import { BenchHomeCard } from './BenchHomeCard';
import { AssistantHomeCard } from './AssistantHomeCard';
import { BoardHomeCard } from './BoardHomeCard';
import { ChangesCard } from './ChangesCard';
import { verdictTone } from '../../games/catalog';
import { GameArt } from '../../games/GameArt';
import { coverOf } from '../../games/cover';
import { gameHref, SEARCHING } from '../../games/library';
import { placeOnLadder } from '../../pc/ladder';
import { StartupCard } from './StartupCard';
import { ConfirmApply, TWEAKS } from '../../pc/ConfirmApply';
import { tweakBatch, type Batch } from '../../state/tweakJob';
import { recommendedSet } from '../../pc/tweakPlan';
import { UpdateCard } from './UpdateCard';
import { DriversHomeCard } from './DriversHomeCard';
import { stripGames } from './games';
import './home.css';

const POINTS = ['балл', 'балла', 'баллов'] as const;
const COVER = ['cover'] as const;

function useVersion(): string | null {
  const { state } = useConnection();
  const [version, setVersion] = useState<string | null>(null);
  // Asked again each time the connection comes back, until it is known.
  useEffect(() => {
    if (version !== null || state === 'lost') return;
    let live = true;
    api.version().then(
      (reply) => live && setVersion(reply.version),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [state, version]);
  return version;
}

// The cards of «Главная», in order. Every screen of the menu has a way in
// from here: a card of its own, or a link in the card of its kin (the
// catalogue and the news beside the games, the stress test beside the
// benchmark, the disk and memory beside the cleaning, the vendor's panel
// beside the drivers). A card reads the snapshot or one cheap status route.
const HOME_CARDS: readonly ComponentType<{ snapshot: Snapshot }>[] = [
  OptimiseCard,
  ScoreCard,
  GamesStrip,
  ChangesCard,
  BenchHomeCard,
  CleanHomeCard,
  StartupCard,
  UpdateCard,
  DriversHomeCard,
  AccountCard,
  AssistantHomeCard,
  BoardHomeCard,
];

export default function HomeScreen() {
  const { snapshot } = useSnapshot();
  const version = useVersion();

  return (
    <div class="home">
      <header class="page-head">
        <h1>Главная</h1>
        <p class="muted">
          С чего начать: что Vorlix советует этому ПК, как пойдут ваши игры и что уже изменено.
          {version && <span class="tnum"> Vorlix {version}.</span>}
        </p>
      </header>
      {!snapshot ? (
        <SnapshotState waiting="Загружаем состояние программы…" />
      ) : (
        <div class="home-grid">
          <ScanState snapshot={snapshot} />
          {HOME_CARDS.map((HomeCard, index) => (
            <HomeCard key={index} snapshot={snapshot} />
          ))}
        </div>
      )}
    </div>
  );
}

// While the loaders run: what is still being found.
function ScanState({ snapshot }: { snapshot: Snapshot }) {
  const steps: string[] = [];
  if (!snapshot.ready) steps.push('Определяем железо…');
  if (!snapshot.games_done) steps.push(SEARCHING);
  if (steps.length === 0) return null;
  return (
    <div class="home-scan stack" data-testid="home-scan">
      {steps.map((step) => (
        <div key={step} class="stack home-scan__step">
          <ProgressBar label={step} />
          <p class="muted">{step}</p>
        </div>
      ))}
    </div>
  );
}

function OptimiseCard({ snapshot }: { snapshot: Snapshot }) {
  const job = useJob(tweakBatch);
  const [restorePoint, setRestorePoint] = useState(true);
  const [confirming, setConfirming] = useState<Batch | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  // What this card switched on last, for its «Отменить».
  const [applied, setApplied] = useState<string[]>([]);
  const pc = { weak: snapshot.weak === true, laptop: snapshot.laptop };
  const set = useMemo(() => recommendedSet(snapshot.tweaks, pc), [snapshot.tweaks, pc.weak, pc.laptop]);
  const busy = job.phase === 'running';
  const undoable = snapshot.tweaks.filter((tweak) => applied.includes(tweak.id) && tweak.applied && tweak.revertible);

  const send = async (batch: Batch) => {
    setFailure(null);
    const reply = await tweakBatch.start(batch);
    const view = tweakBatch.view;
    if (view.phase === 'failed') {
      const kind = (view.error as { kind?: string }).kind;
      if (kind !== 'admin' && kind !== 'login') setFailure(errorText(view.error));
    } else if (reply) {
      setApplied(batch.enable.length > 0 ? [...batch.enable] : []);
    }
    tweakBatch.dismiss();
  };

  return (
    <Card
      class="home-hero"
      title="Оптимизировать ПК"
      icon="bolt"
      aside={set.length > 0 && <a href="#/tweaks">Все твики</a>}
    >
      {set.length === 0 ? (
        <p data-testid="home-optimize-done">
          Все рекомендуемые для этого ПК твики уже включены. Остальные — на экране{' '}
          <a href="#/tweaks">«Твики»</a>.
        </p>
      ) : (
        <>
          <p>
            Vorlix подобрал для этого ПК <span class="tnum">{plural(set.length, TWEAKS)}</span>: безопасные, которые
            ещё не включены{pc.weak ? ', и те, что помогают слабым ПК' : ''}. Каждый можно выключить потом.
          </p>
          <ul class="plain-list home-hero__list" data-testid="home-optimize-list">
            {set.slice(0, 5).map((tweak) => (
              <li key={tweak.id}>
                <Icon name="check" size={16} />
                <span>{tweak.title}</span>
              </li>
            ))}
            {set.length > 5 && <li class="muted">и ещё {set.length - 5}</li>}
          </ul>
          <div class="row home-hero__actions">
            <Button
              variant="primary"
              icon="bolt"
              data-testid="home-optimize"
              busy={busy}
              onClick={() => setConfirming({ enable: set.map((t) => t.id), disable: [], restorePoint })}
            >
              Оптимизировать ПК
            </Button>
            <label class="check">
              <input
                type="checkbox"
                data-testid="home-restore-point"
                checked={restorePoint}
                disabled={busy}
                onChange={(event) => setRestorePoint(event.currentTarget.checked)}
              />
              <span>Сначала создать точку восстановления</span>
            </label>
          </div>
        </>
      )}
      {busy && job.args && (
        <div class="stack">
          <ProgressBar label="Меняем настройки Windows" />
          <p class="muted" aria-live="polite">
            {job.args.restorePoint
              ? 'Создаём точку восстановления, затем включаем твики. Это может занять несколько минут.'
              : 'Включаем твики…'}
          </p>
        </div>
      )}
      {failure && (
        <p class="notice notice--red" role="alert" data-testid="home-optimize-failure">
          {failure}
        </p>
      )}
      {undoable.length > 0 && !busy && (
        <div class="row home-hero__done" data-testid="home-optimize-result" role="status">
          <span class="text-success">Включено: {plural(undoable.length, TWEAKS)}.</span>
          <Button
            icon="undo"
            data-testid="home-optimize-undo"
            onClick={() => void send({ enable: [], disable: undoable.map((t) => t.id), restorePoint: false })}
          >
            Отменить
          </Button>
        </div>
      )}
      <ConfirmApply
        batch={confirming}
        tweaks={snapshot.tweaks}
        onCancel={() => setConfirming(null)}
        onConfirm={() => {
          const batch = confirming!;
          setConfirming(null);
          void send(batch);
        }}
      />
    </Card>
  );
}

function ScoreCard({ snapshot }: { snapshot: Snapshot }) {
  if (!snapshot.ready || snapshot.pc_score === undefined) {
    return (
      <Card title="Оценка ПК" icon="star" class="home-score">
        <p class="muted">Определяем железо…</p>
      </Card>
    );
  }
  const score = Math.round(snapshot.pc_score);
  const { reached, next } = placeOnLadder(snapshot.ladder ?? [], snapshot.pc_score, 'Этот ПК');
  return (
    <Card title="Оценка ПК" icon="star" class="home-score">
      <p class="home-score__figure" data-testid="home-score">
        <span class="tnum">{formatNumber(score)}</span>
        <span class="home-score__unit">{'\u00a0'}{pluralForm(score, POINTS)}</span>
      </p>
      <p>
        {reached ? (
          <>
            Уровень: <strong>{reached.name}</strong>
          </>
        ) : (
          'Слабее самого простого из эталонных ПК'
        )}
        {snapshot.weak && (
          <>
            {' '}
            <Badge tone="amber">слабый ПК</Badge>
          </>
        )}
      </p>
      {next && (
        <p class="muted tnum">
          До уровня «{next.name}»: {formatNumber(Math.max(0, Math.round(next.score - snapshot.pc_score)))}
          {'\u00a0'}
          {pluralForm(Math.max(0, Math.round(next.score - snapshot.pc_score)), POINTS)}
        </p>
      )}
      <p>
        <a href="#/pc">Подробнее в разделе «Мой ПК»</a>
      </p>
    </Card>
  );
}

function GamesStrip({ snapshot }: { snapshot: Snapshot }) {
  const games = stripGames(snapshot.games);
  return (
    <Card
      class="home-games"
      title="Ваши игры"
      icon="gamepad"
      aside={
        <span class="row home-games__links">
          <a href="#/games" data-testid="home-games-catalog">
            Каталог игр
          </a>
          <a href="#/news" data-testid="home-games-news">
            Новости
          </a>
          {snapshot.games.length > 0 && (
            <a href="#/library" class="tnum">
              Все {plural(snapshot.games.length, ['игра', 'игры', 'игр'])}
            </a>
          )}
        </span>
      }
    >
      {games.length === 0 ? (
        <p class="muted">
          {snapshot.games_done
            ? 'Установленных игр не нашлось. Vorlix искал в Steam, Epic Games, GOG, Xbox и лаунчерах GTA RP.'
            : 'Ищем игры…'}
        </p>
      ) : (
        <ul class="plain-list home-strip" data-testid="home-games">
          {games.map((game) => (
            <li key={game.id}>
              <a class="home-strip__game" href={gameHref(game.id)} data-testid={`home-game-${game.id}`}>
                <GameArt name={game.name} appid={game.appid} kinds={COVER} cover={coverOf(game)} class="home-strip__art" />
                <span class="home-strip__name clamp-2">{game.name}</span>
                {game.fps ? (
                  <span class="home-strip__fps tnum">
                    <Badge tone={verdictTone(game.fps.verdict.colour)}>{`${game.fps['1080']}\u00a0FPS`}</Badge>
                  </span>
                ) : (
                  <span class="muted home-strip__fps">нет оценки</span>
                )}
              </a>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

