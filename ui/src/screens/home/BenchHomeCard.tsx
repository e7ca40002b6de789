// The home screen's card of «Тест ПК»: the last result, or an invitation;
// the stress test, the other test of the PC, is one link beside it.
import { useEffect, useState } from 'preact/hooks';
import { api, type BenchResult, type Snapshot } from '../../api';
import { Card, formatNumber, plural } from '../../design';

const POINTS = ['балл', 'балла', 'баллов'] as const;

export function BenchHomeCard({ snapshot }: { snapshot: Snapshot }) {
  const [last, setLast] = useState<BenchResult | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    api.benchHistory().then(
      (history) => live && setLast(history[0] ?? null),
      () => live && setLast(null),
    );
    return () => {
      live = false;
    };
  }, []);
  const gameScore = typeof snapshot.game_score === 'number' ? snapshot.game_score : null;
  return (
    <Card title="Тест ПК" icon="chart" class="home-bench">
      {last ? (
        <div class="stack" data-testid="home-bench">
          <p class="tnum">
            Последний результат: {plural(last.total ?? 0, POINTS)}
            {last.date && <span class="muted"> ({last.date})</span>}
          </p>
          {gameScore !== null && <p class="muted tnum">Лучший игровой балл: {formatNumber(gameScore)}</p>}
        </div>
      ) : (
        <p class="muted">{last === null ? 'Тест ещё не запускался.' : 'Загружаем результаты…'}</p>
      )}
      <p class="row">
        <a href="#/bench">Открыть «Тест ПК»</a> ·{' '}
        <a href="#/stress" data-testid="home-stress-link">
          Стресс-тест
        </a>
      </p>
    </Card>
  );
}
