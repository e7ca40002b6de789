import { Card } from '../../design';

// The card of «Главная»: the leaderboard and the assistant, both online.
export function BoardHomeCard() {
  return (
    <Card title="Рейтинг и ассистент" icon="star" class="home-board">
      <p class="muted">Сравните игровой балл своего ПК с другими игроками или спросите ИИ-ассистента, как выжать больше FPS.</p>
      <div class="row">
        <a href="#/board" data-testid="home-board-link">
          Открыть «Рейтинг»
        </a>
        <a href="#/assistant" data-testid="home-assistant-link">
          Спросить ассистента
        </a>
      </div>
    </Card>
  );
}
