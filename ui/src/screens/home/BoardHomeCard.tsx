import { Card } from '../../design';

// The card of «Главная»: the leaderboard (the assistant has its own card).
export function BoardHomeCard() {
  return (
    <Card title="Рейтинг" icon="star" class="home-board">
      <p class="muted">Сравните игровой балл своего ПК с другими игроками.</p>
      <a href="#/board" data-testid="home-board-link">
        Открыть «Рейтинг»
      </a>
    </Card>
  );
}
