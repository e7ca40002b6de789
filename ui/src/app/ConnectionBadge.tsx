import type { ConnectionState } from '../api';
import { Badge, type Tone } from '../design';
import { useConnection } from '../state/useConnection';

export const CONNECTION_TEXT: Record<ConnectionState, { text: string; tone: Tone }> = {
  connecting: { text: 'Подключаемся…', tone: 'amber' },
  connected: { text: 'Подключено', tone: 'green' },
  lost: { text: 'Нет связи с программой', tone: 'red' },
};

export function ConnectionBadge() {
  const { state } = useConnection();
  const { text, tone } = CONNECTION_TEXT[state];
  return (
    <span role="status" class="connection" title={text}>
      <Badge tone={tone} dot>
        <span class="badge__text">{text}</span>
      </Badge>
    </span>
  );
}
