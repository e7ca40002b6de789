// «Рейтинг»: the top 200 of the leaderboard by game score, this user's row
// marked, the best result of this PC and the button that shares it.
import { useEffect, useState } from 'preact/hooks';
import { api, ApiError, errorText, type Leaderboard, type SubmitResult } from '../../api';
import { Badge, Button, Card, formatNumber, Waiting } from '../../design';
import './board.css';

export function submitText(result: SubmitResult): string {
  if (result.sent) {
    return result.prev > 0
      ? `Результат отправлен: ${formatNumber(result.best)} (было ${formatNumber(result.prev)}).`
      : `Результат отправлен: ${formatNumber(result.best)}. Вы в рейтинге!`;
  }
  return `В рейтинге уже ваш результат не ниже: ${formatNumber(result.best)}.`;
}

function submitError(error: unknown): string {
  if (error instanceof ApiError && error.message === 'no_result') {
    return 'Нет результата быстрого теста этой версии Vorlix — пройдите тест на экране «Тест ПК».';
  }
  return errorText(error);
}

export default function BoardScreen() {
  const [board, setBoard] = useState<Leaderboard | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState<{ text: string; ok: boolean } | null>(null);

  const load = async (force: boolean) => {
    setBusy(true);
    try {
      setBoard(await api.leaderboard(force));
      setError('');
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const submit = async () => {
    setSending(true);
    setSent(null);
    try {
      const result = await api.leaderboardSubmit();
      setSent({ text: submitText(result), ok: true });
      if (result.sent) await load(false);
    } catch (e) {
      setSent({ text: submitError(e), ok: false });
    } finally {
      setSending(false);
    }
  };

  useEffect(() => {
    void load(false);
  }, []);

  return (
    <div class="board">
      <header class="page-head">
        <h1>Рейтинг</h1>
        <p class="muted">Лучшие игровые баллы быстрого теста среди игроков Vorlix. 1000 — ПК с RTX 3060 и Ryzen 5 5600X.</p>
      </header>
      <div class="toolbar">
        <Button icon="refresh" busy={busy} onClick={() => void load(true)} data-testid="board-refresh">
          Обновить
        </Button>
      </div>
      <Card title="Ваш ПК" icon="star" class="board-mine">
        {board && board.local_best !== null ? (
          <p data-testid="board-local">
            Лучший игровой балл на этом ПК: <strong class="tnum">{formatNumber(board.local_best)}</strong>
          </p>
        ) : (
          <p class="muted" data-testid="board-local">
            На этом ПК ещё нет результата. <a href="#/bench">Пройдите быстрый тест</a>, чтобы попасть в рейтинг.
          </p>
        )}
        {board && !board.logged ? (
          <p class="muted" data-testid="board-login">
            Чтобы попасть в рейтинг, <a href="#/account">войдите в аккаунт</a>.
          </p>
        ) : (
          <div class="row">
            <Button variant="primary" icon="star" busy={sending} onClick={() => void submit()} data-testid="board-submit">
              Отправить мой результат
            </Button>
          </div>
        )}
        {sent && (
          <p class={sent.ok ? 'status-text' : 'status-text status-text--red'} role="status" data-testid="board-sent">
            {sent.text}
          </p>
        )}
      </Card>
      {board?.stale && (
        <p class="notice notice--amber" data-testid="board-stale">
          Сервер сейчас не отвечает — показан список, загруженный раньше. {error}
        </p>
      )}
      {!board && error && (
        <p class="notice notice--red" data-testid="board-error">
          {error}
        </p>
      )}
      {!board ? (
        !error && <Waiting>Загружаем рейтинг…</Waiting>
      ) : board.rows.length === 0 ? (
        <p class="muted" data-testid="board-empty">
          В рейтинге пока никого нет — станьте первым.
        </p>
      ) : (
        <BoardTable board={board} />
      )}
    </div>
  );
}

function BoardTable({ board }: { board: Leaderboard }) {
  return (
    <table class="board-table" data-testid="board-table">
      <thead>
        <tr>
          <th scope="col">#</th>
          <th scope="col">Игрок</th>
          <th scope="col" class="num">
            Игровой балл
          </th>
          <th scope="col" class="num">
            Видеокарта
          </th>
          <th scope="col" class="num">
            Процессор
          </th>
          <th scope="col">Железо</th>
        </tr>
      </thead>
      <tbody>
        {board.rows.map((row, index) => {
          const mine = board.me !== null && row.user_id === board.me;
          return (
            <tr key={row.user_id || index} class={mine ? 'board-row--me' : undefined} data-testid={mine ? 'board-me' : 'board-row'}>
              <td class="tnum">{index + 1}</td>
              <td>
                <span class="board-player">
                  {row.avatar ? (
                    <img class="board-avatar" src={row.avatar} alt="" loading="lazy" referrerpolicy="no-referrer" />
                  ) : (
                    <span class="board-avatar board-avatar--empty" aria-hidden="true">
                      {row.name.slice(0, 1).toUpperCase()}
                    </span>
                  )}
                  <span>{row.name}</span>
                  {mine && <Badge tone="blue">Вы</Badge>}
                </span>
              </td>
              <td class="num tnum">
                <strong>{formatNumber(row.game)}</strong>
              </td>
              <td class="num tnum">{formatNumber(row.gpu)}</td>
              <td class="num tnum">{formatNumber(row.cpu)}</td>
              <td class="muted board-hw">
                {[row.gpu_name, row.cpu_name, row.ram_gb ? `${row.ram_gb} ГБ` : ''].filter(Boolean).join(' · ')}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
