// Each game's recommended preset on its library card: the preset that reaches
// the game's target on this monitor, with the advice for its kind. One request
// serves every card; it is asked again when the library is opened anew.
import { useEffect, useState } from 'preact/hooks';
import { api, type Recommendation } from '../../api';
import './modes.css';

type Listener = (recs: ReadonlyMap<string, Recommendation>) => void;

let current: ReadonlyMap<string, Recommendation> = new Map();
let loading: Promise<void> | null = null;
const listeners = new Set<Listener>();

// Asks the program again (the library was opened, or the estimates changed).
export function refreshRecommendations(): Promise<void> {
  loading ??= api
    .recommendations()
    .then(
      (reply) => {
        current = new Map(reply.games.map((rec) => [rec.id, rec]));
        for (const listener of listeners) listener(current);
      },
      // Without advice the cards simply show none.
      () => {},
    )
    .finally(() => {
      loading = null;
    });
  return loading;
}

function useRecommendation(id: string): Recommendation | undefined {
  const [recs, setRecs] = useState(current);
  useEffect(() => {
    listeners.add(setRecs);
    setRecs(current);
    return () => void listeners.delete(setRecs);
  }, []);
  return recs.get(id);
}

export function recommendationText(rec: Recommendation): string {
  return `«${rec.preset}»${rec.upscale ? ` + ${rec.upscale}` : ''} · ≈ ${rec.fps} FPS из ${rec.target}`;
}

export function RecommendLine({ id }: { id: string }) {
  const rec = useRecommendation(id);
  if (!rec) return null;
  return (
    <div class="game-card__recommend" data-testid={`rec-${id}`}>
      <p class={`game-card__rec tnum ${rec.enough ? '' : 'text-warning'}`}>
        <span class="muted">Рекомендуем </span>
        {recommendationText(rec)}
      </p>
      <details class="game-card__tips">
        <summary>Советы ({rec.res})</summary>
        <ul>
          {rec.tips.map((tip) => (
            <li key={tip}>{tip}</li>
          ))}
        </ul>
      </details>
    </div>
  );
}
