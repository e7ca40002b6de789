// «Ассистент»: questions about this PC and its games, answered by the AI
// assistant of the online service. The program adds a short summary of the PC
// to every question; each computer has a daily quota.
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText, type ChatAnswer, type ChatError, type ChatMessage } from '../../api';
import { Button, Card, Waiting } from '../../design';
import { quotas, quotaText, useQuota } from '../../state/assistantQuota';
import './assistant.css';

// What the user reads for each refusal of the assistant.
export const CHAT_ERRORS: Record<ChatError, string> = {
  login: 'Чтобы спрашивать ассистента, войдите в аккаунт.',
  limit: 'Вопросы на сегодня закончились. Завтра лимит обновится.',
  not_configured: 'Ассистент на сервере ещё не настроен.',
  not_deployed: 'Ассистент ещё не включён на сервере.',
  ai: 'Модель сейчас не ответила. Попробуйте ещё раз чуть позже — вопрос не засчитан.',
  db: 'Сервер не смог проверить лимит вопросов. Попробуйте ещё раз.',
  bad_request: 'Сервер не принял вопрос. Попробуйте задать его короче.',
  server: 'Ошибка сервера ассистента.',
  network: 'Нет связи с сервером. Проверьте подключение к интернету.',
};

type Logged = 'unknown' | 'yes' | 'no';

export default function AssistantScreen() {
  const [logged, setLogged] = useState<Logged>('unknown');
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [draft, setDraft] = useState('');
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<Extract<ChatAnswer, { ok: false }> | null>(null);
  const quota = useQuota();
  const end = useRef<HTMLDivElement>(null);

  useEffect(() => {
    api
      .account()
      .then((a) => setLogged(a.user ? 'yes' : 'no'))
      .catch(() => setLogged('no'));
  }, []);

  useEffect(() => {
    end.current?.scrollIntoView?.({ block: 'end' });
  }, [messages, busy]);

  const ask = async () => {
    const question = draft.trim();
    if (!question || busy) return;
    const next: ChatMessage[] = [...messages, { role: 'user', content: question }];
    setMessages(next);
    setDraft('');
    setBusy(true);
    setFailure(null);
    try {
      const answer = await api.chat(next);
      if (answer.ok) {
        setMessages([...next, { role: 'assistant', content: answer.text || '…' }]);
        if (answer.left !== null) quotas.set({ left: answer.left, limit: answer.limit });
      } else {
        setFailure(answer);
        if (answer.error === 'login') setLogged('no');
        if (answer.error === 'limit') quotas.set({ left: 0, limit: answer.limit });
        // The question stays in the box, so it can be sent again.
        setMessages(messages);
        setDraft(question);
      }
    } catch (e) {
      setFailure({ ok: false, error: 'network', detail: errorText(e), limit: null });
      setMessages(messages);
      setDraft(question);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div class="assistant">
      <header class="page-head">
        <h1>Ассистент</h1>
        <p class="muted">Спросите ИИ-ассистента о своём ПК, играх и настройках. Он знает железо этого ПК и включённые твики.</p>
      </header>
      {logged === 'unknown' ? (
        <Waiting>Проверяем вход…</Waiting>
      ) : logged === 'no' ? (
        <Card title="Нужен аккаунт" icon="user" class="assistant-login">
          <p class="muted" data-testid="assistant-login">Ассистент отвечает только вошедшим пользователям: так у каждого ПК свой дневной лимит вопросов.</p>
          <a class="btn btn--primary" href="#/account" data-testid="assistant-login-link">
            Войти
          </a>
        </Card>
      ) : (
        <>
          <div class="assistant-log" data-testid="assistant-log" aria-live="polite">
            {messages.length === 0 && <p class="muted">Например: «Почему в CS2 просадки FPS?» или «Хватит ли моей видеокарты для Cyberpunk 2077?»</p>}
            {messages.map((m, i) => (
              <div key={i} class={`assistant-msg assistant-msg--${m.role}`} data-testid={`assistant-${m.role}`}>
                {m.content}
              </div>
            ))}
            {busy && <Waiting>Ассистент думает…</Waiting>}
            <div ref={end} />
          </div>
          {failure && (
            <div class={`notice ${failure.error === 'limit' ? 'notice--amber' : 'notice--red'}`} role="alert" data-testid="assistant-error">
              <p>{CHAT_ERRORS[failure.error]}</p>
              {failure.detail && failure.error !== 'limit' && <p class="muted assistant-detail">{failure.detail}</p>}
            </div>
          )}
          <form
            class="assistant-form"
            onSubmit={(e) => {
              e.preventDefault();
              void ask();
            }}
          >
            <textarea
              class="assistant-input"
              value={draft}
              rows={3}
              maxLength={4000}
              placeholder="Ваш вопрос"
              aria-label="Ваш вопрос"
              data-testid="assistant-input"
              onInput={(e) => setDraft((e.target as HTMLTextAreaElement).value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.shiftKey) {
                  e.preventDefault();
                  void ask();
                }
              }}
            />
            <div class="row assistant-actions">
              <Button type="submit" variant="primary" busy={busy} disabled={!draft.trim()} data-testid="assistant-send">
                Спросить
              </Button>
              {quota && (
                <span class="muted tnum" data-testid="assistant-quota">
                  {quotaText(quota.left, quota.limit)}
                </span>
              )}
            </div>
          </form>
        </>
      )}
    </div>
  );
}
