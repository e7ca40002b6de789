import { Card } from '../../design';

// The card of «Главная». It does not load the list itself: reading the
// entries' file details takes a PowerShell run, which only the screen pays for.
export function StartupCard() {
  return (
    <Card title="Автозагрузка" icon="play" class="home-startup">
      <p class="muted">
        Что Windows запускает при входе: лаунчеры, мессенджеры и «помощники» браузеров замедляют старт и отнимают
        ресурсы в играх. Отключить лишнее можно одной кнопкой и так же вернуть.
      </p>
      <a href="#/startup" data-testid="home-startup-link">
        Открыть «Автозагрузку»
      </a>
    </Card>
  );
}
