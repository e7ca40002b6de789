// The question asked before a batch that switches on anything above
// "safe", on «Твики», and before every batch «Главная» offers.
import type { Risk, Tweak } from '../api';
import { Badge, Button, Dialog, plural, type Tone } from '../design';
import type { Batch } from '../state/tweakJob';
import './confirm.css';

export const TWEAKS = ['твик', 'твика', 'твиков'] as const;

export const RISK: Record<Risk, { text: string; tone: Tone }> = {
  0: { text: 'Безопасно', tone: 'green' },
  1: { text: 'Осторожно', tone: 'amber' },
  2: { text: 'Опасно', tone: 'red' },
};

export function ConfirmApply({
  batch,
  tweaks,
  onCancel,
  onConfirm,
}: {
  batch: Batch | null;
  tweaks: readonly Tweak[];
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const enable = tweaks.filter((tweak) => batch?.enable.includes(tweak.id));
  const disable = tweaks.filter((tweak) => batch?.disable.includes(tweak.id));
  const dangerous = enable.filter((tweak) => tweak.risk === 2);
  const all = [...enable, ...disable];
  return (
    <Dialog
      open={batch !== null}
      title={`Изменить ${plural(all.length, TWEAKS)}?`}
      onClose={onCancel}
      actions={
        <>
          <Button
            data-testid="tweaks-confirm"
            variant={dangerous.length > 0 ? 'danger' : 'primary'}
            icon="bolt"
            onClick={onConfirm}
          >
            Применить
          </Button>
          <Button data-autofocus onClick={onCancel}>
            Отмена
          </Button>
        </>
      }
    >
      {enable.length > 0 && <p>Vorlix включит:</p>}
      <ul class="plain-list confirm-list">
        {enable.map((tweak) => (
          <li key={tweak.id}>
            <span>{tweak.title}</span>
            <Badge tone={RISK[tweak.risk].tone}>{RISK[tweak.risk].text}</Badge>
          </li>
        ))}
      </ul>
      {disable.length > 0 && (
        <>
          <p>и вернёт прежние настройки для:</p>
          <ul class="plain-list confirm-list">
            {disable.map((tweak) => (
              <li key={tweak.id}>
                <span>{tweak.title}</span>
              </li>
            ))}
          </ul>
        </>
      )}
      {dangerous.length > 0 && (
        <div class="stack confirm-warnings" data-testid="tweaks-warnings">
          <p class="text-error">Прочитайте перед тем, как продолжить:</p>
          {dangerous.map((tweak) => (
            <div key={tweak.id} class="confirm-warning">
              <p class="confirm-warning__title">{tweak.title}</p>
              <p>{tweak.warning || 'Этот твик может нарушить работу части программ или устройств.'}</p>
            </div>
          ))}
        </div>
      )}
      {all.some((tweak) => tweak.reboot) && <p class="muted">Часть изменений заработает только после перезагрузки.</p>}
      {batch?.restorePoint && (
        <p class="muted">Перед изменениями Vorlix создаст точку восстановления Windows — это может занять несколько минут.</p>
      )}
      <p class="muted">
        Каждый твик можно выключить здесь же, а все изменения Vorlix разом — красной стрелкой «Вернуть всё» внизу
        слева.
      </p>
    </Dialog>
  );
}
