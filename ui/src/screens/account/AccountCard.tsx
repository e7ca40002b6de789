import { Card } from '../../design';

// The card of «Главная»: where to sign in, and what for.
export function AccountCard() {
  return (
    <Card title="Аккаунт" icon="user" class="home-account">
      <p class="muted">Войдите через Discord или почту, чтобы попасть в рейтинг и спрашивать ИИ-ассистента о своём ПК.</p>
      <a href="#/account" data-testid="home-account-link">
        Открыть «Аккаунт»
      </a>
    </Card>
  );
}
