import type { Snapshot } from '../../api';
import { Card, plural, Waiting } from '../../design';
import { useSignedIn } from './useSignedIn';
import { stripGames } from './games';
import { quotaText, useQuota } from '../../state/assistantQuota';

const GAMES = ['игру', 'игры', 'игр'] as const;

// What the assistant already knows of this PC when it answers, in words.
export function knowsText(snapshot: Snapshot): string {
  const parts = ['железо этого ПК'];
  if (snapshot.gpu && snapshot.gpu.vram_gb > 0) parts[0] += ` (${snapshot.gpu.name})`;
  parts.push('включённые твики');
  if (snapshot.games.length > 0) parts.push(`${plural(snapshot.games.length, GAMES)} из библиотеки`);
  return `${parts.slice(0, -1).join(', ')} и ${parts.at(-1)}`;
}

// The card of «Главная»: what the assistant can do for this PC, the questions
// left today once an answer has told them, and the way in; signed out, what
// signing in gives. Sign-in is asked of the program once per visit.
export function AssistantHomeCard({ snapshot }: { snapshot: Snapshot }) {
  const user = useSignedIn();
  const quota = useQuota();
  const game = stripGames(snapshot.games, 1)[0];
  return (
    <Card title="Ассистент" icon="info" class="home-assistant">
      <div class="stack" data-testid="home-assistant">
        {user === undefined ? (
          <Waiting>Проверяем вход…</Waiting>
        ) : user ? (
          <>
            <p>
              {`Спросите о настройках, FPS и железе: ассистент видит ${knowsText(snapshot)}.`}
              {game && <span class="muted">{` Например: «Как поднять FPS в ${game.name}?»`}</span>}
            </p>
            <p class="muted tnum" data-testid="home-assistant-quota">
              {quota ? `${quotaText(quota.left, quota.limit)}.` : 'У каждого ПК свой дневной лимит вопросов.'}
            </p>
          </>
        ) : (
          <p class="muted">
            {`Войдите в аккаунт — и ИИ-ассистент ответит на вопросы об этом ПК и ваших играх: он видит ${knowsText(snapshot)}.`}
          </p>
        )}
        <div class="row">
          <a class="btn" href="#/assistant" data-testid="home-assistant-link">
            Открыть ассистента
          </a>
          {user === null && (
            <a href="#/account" data-testid="home-assistant-login">
              Войти
            </a>
          )}
        </div>
      </div>
    </Card>
  );
}
