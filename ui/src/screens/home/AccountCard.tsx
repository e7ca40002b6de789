import { Card } from '../../design';
import { useSignedIn } from './useSignedIn';

// The card of «Главная»: who is signed in; signed out, where to sign in and what for.
export function AccountCard() {
  const user = useSignedIn();
  return (
    <Card title="Аккаунт" icon="user" class="home-account">
      <p class="muted" data-testid="home-account">
        {user
          ? `Вы вошли как ${user.name}: результаты попадают в рейтинг, ассистент отвечает на вопросы о вашем ПК.`
          : 'Войдите через Discord или почту, чтобы попасть в рейтинг и спрашивать ИИ-ассистента о своём ПК.'}
      </p>
      <a href="#/account" data-testid="home-account-link">
        Открыть «Аккаунт»
      </a>
    </Card>
  );
}
