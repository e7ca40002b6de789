// «Аккаунт»: signing in with Discord (in the user's own browser, back to the
// program) or by e-mail, creating an account, resetting a password, and the
// signed-in user with sign-out. The account is what the leaderboard and the
// assistant need.
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText, type Account, type AccountUser } from '../../api';
import { Badge, Button, Card, Icon, Waiting } from '../../design';
import './account.css';

// After «Войти через Discord» the program is asked this often whether the
// browser has come back, for as long as the screen is open.
const DISCORD_POLL_MS = 2000;

type Mode = 'login' | 'signup' | 'reset';

const MODES: readonly { id: Mode; label: string }[] = [
  { id: 'login', label: 'Вход' },
  { id: 'signup', label: 'Регистрация' },
  { id: 'reset', label: 'Забыли пароль' },
];

export default function AccountScreen() {
  const [account, setAccount] = useState<Account | null>(null);
  const [error, setError] = useState('');

  const load = async () => {
    try {
      setAccount(await api.account());
      setError('');
    } catch (e) {
      setError(errorText(e));
    }
  };

  useEffect(() => {
    void load();
  }, []);

  return (
    <div class="account">
      <header class="page-head">
        <h1>Аккаунт</h1>
        <p class="muted">Вход нужен для рейтинга и ИИ-ассистента. Пароль хранится только на сервере входа.</p>
      </header>
      {error && (
        <p role="alert" class="status-text status-text--red">
          {error}
        </p>
      )}
      {account === null ? (
        !error && <Waiting>Проверяем вход…</Waiting>
      ) : !account.configured ? (
        <Card title="Вход недоступен" icon="info">
          <p class="muted" data-testid="account-unconfigured">
            В этой сборке Vorlix не указан сервер входа, поэтому аккаунт, рейтинг и ассистент не работают.
          </p>
        </Card>
      ) : account.user ? (
        <SignedIn user={account.user} onSignedOut={() => void load()} />
      ) : (
        <SignedOut onSignedIn={(next) => setAccount(next)} />
      )}
    </div>
  );
}

function Avatar({ user }: { user: AccountUser }) {
  const [broken, setBroken] = useState(false);
  if (user.avatar && !broken) {
    return <img class="account-avatar" src={user.avatar} alt="" onError={() => setBroken(true)} data-testid="account-avatar" />;
  }
  return (
    <span class="account-avatar account-avatar--initial" aria-hidden="true">
      {user.name.slice(0, 1).toUpperCase()}
    </span>
  );
}

function SignedIn({ user, onSignedOut }: { user: AccountUser; onSignedOut: () => void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const signOut = async () => {
    setBusy(true);
    try {
      await api.logout();
      onSignedOut();
    } catch (e) {
      setError(errorText(e));
      setBusy(false);
    }
  };
  return (
    <Card raised class="account-user">
      <div class="account-user__body" data-testid="account-user">
        <Avatar user={user} />
        <div class="stack">
          <div class="row account-user__name">
            <h2>{user.name}</h2>
            <Badge tone={user.provider === 'discord' ? 'blue' : 'neutral'}>
              {user.provider === 'discord' ? 'Discord' : 'Почта'}
            </Badge>
          </div>
          {user.username && <p class="muted">{'@' + user.username}</p>}
          {user.email && <p class="muted">{user.email}</p>}
          <div class="row">
            <Button icon="back" busy={busy} onClick={() => void signOut()} data-testid="account-logout">
              Выйти
            </Button>
            <a href="#/home">На главную</a>
          </div>
          {error && (
            <p role="alert" class="status-text status-text--red">
              {error}
            </p>
          )}
        </div>
      </div>
    </Card>
  );
}

function SignedOut({ onSignedIn }: { onSignedIn: (account: Account) => void }) {
  return (
    <div class="account-grid">
      <DiscordCard onSignedIn={onSignedIn} />
      <EmailCard onSignedIn={onSignedIn} />
    </div>
  );
}

function DiscordCard({ onSignedIn }: { onSignedIn: (account: Account) => void }) {
  const [waiting, setWaiting] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const signedIn = useRef(onSignedIn);
  signedIn.current = onSignedIn;

  // The sign-in ends in the browser: watch for the program to have a user.
  useEffect(() => {
    if (!waiting) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout>;
    const poll = async () => {
      try {
        const next = await api.account();
        if (!live) return;
        if (next.user) {
          signedIn.current(next);
          return;
        }
      } catch {
        // Asked again on the next round; the browser may still be on Discord.
      }
      if (live) timer = setTimeout(() => void poll(), DISCORD_POLL_MS);
    };
    timer = setTimeout(() => void poll(), DISCORD_POLL_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [waiting]);

  const start = async () => {
    setBusy(true);
    setError('');
    try {
      if (await api.discordLogin()) setWaiting(true);
      else setError('Не удалось начать вход через Discord.');
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card title="Discord" icon="gamepad">
      <p class="muted">Быстрее всего: войдите в Discord в своём браузере, и Vorlix получит только ваше имя и аватар.</p>
      <div class="row">
        <Button variant="primary" busy={busy} onClick={() => void start()} data-testid="account-discord">
          Войти через Discord
        </Button>
      </div>
      {waiting && (
        <p class="account-note" role="status" data-testid="account-discord-waiting">
          Мы открыли браузер. Войдите там в Discord — когда вкладка скажет «Вход выполнен!», Vorlix увидит вас здесь.
        </p>
      )}
      {error && (
        <p role="alert" class="status-text status-text--red">
          {error}
        </p>
      )}
    </Card>
  );
}

function EmailCard({ onSignedIn }: { onSignedIn: (account: Account) => void }) {
  const [mode, setMode] = useState<Mode>('login');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');

  const choose = (next: Mode) => {
    setMode(next);
    setError('');
    setNotice('');
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    setBusy(true);
    setError('');
    setNotice('');
    try {
      if (mode === 'reset') {
        await api.emailReset(email);
        setNotice(`Письмо со ссылкой для нового пароля отправлено на ${email.trim()}.`);
      } else if (mode === 'signup' && (await api.emailSignup(email, password)).confirm) {
        setNotice(`Почти готово: мы отправили письмо на ${email.trim()}. Откройте его, нажмите ссылку и затем войдите.`);
        setMode('login');
        setPassword('');
      } else {
        if (mode === 'login') await api.emailLogin(email, password);
        onSignedIn(await api.account());
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card title="Почта" icon="info">
      <div class="account-tabs" role="tablist" aria-label="Вход по почте">
        {MODES.map((m) => (
          <button
            key={m.id}
            type="button"
            role="tab"
            aria-selected={mode === m.id}
            class={['account-tab', mode === m.id && 'account-tab--on'].filter(Boolean).join(' ')}
            onClick={() => choose(m.id)}
            data-testid={`account-mode-${m.id}`}
          >
            {m.label}
          </button>
        ))}
      </div>
      <form class="account-form stack" onSubmit={(e) => void submit(e)} data-testid="account-email-form">
        <label class="account-field">
          <span>Почта</span>
          <input
            type="email"
            autoComplete="email"
            value={email}
            maxLength={200}
            onInput={(e) => setEmail(e.currentTarget.value)}
            data-testid="account-email"
          />
        </label>
        {mode !== 'reset' && (
          <label class="account-field">
            <span>Пароль{mode === 'signup' && <span class="muted"> — минимум 8 символов</span>}</span>
            <input
              type="password"
              autoComplete={mode === 'signup' ? 'new-password' : 'current-password'}
              value={password}
              maxLength={200}
              onInput={(e) => setPassword(e.currentTarget.value)}
              data-testid="account-password"
            />
          </label>
        )}
        <div class="row">
          <Button type="submit" variant="primary" busy={busy} data-testid="account-submit">
            {mode === 'login' ? 'Войти' : mode === 'signup' ? 'Создать аккаунт' : 'Прислать ссылку'}
          </Button>
        </div>
      </form>
      {notice && (
        <p class="account-note" role="status" data-testid="account-notice">
          <Icon name="check" size={16} /> {notice}
        </p>
      )}
      {error && (
        <p role="alert" class="status-text status-text--red" data-testid="account-error">
          {error}
        </p>
      )}
    </Card>
  );
}
