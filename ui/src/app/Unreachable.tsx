import { useEffect, useRef } from 'preact/hooks';
import { api } from '../api';
import { Button, Icon, plural, Spinner } from '../design';
import { useConnection } from '../state/useConnection';

// Shown over everything when the program does not answer at all. Pinging
// goes on underneath, so the screen goes away by itself once it answers.
export function Unreachable() {
  const { failures } = useConnection();
  const heading = useRef<HTMLHeadingElement>(null);

  useEffect(() => heading.current?.focus(), []);

  return (
    <div class="unreachable" role="alertdialog" aria-modal="true" aria-labelledby="unreachable-title">
      <div class="unreachable__panel">
        <span class="unreachable__icon">
          <Icon name="plug" size={40} />
        </span>
        <h1 id="unreachable-title" ref={heading} tabIndex={-1}>
          Vorlix не отвечает
        </h1>
        <p>Окно не может связаться с программой Vorlix. Скорее всего, программа закрылась или зависла.</p>
        <ol class="unreachable__steps">
          <li>Подождите немного — окно подключится само, как только программа ответит.</li>
          <li>
            Если не помогло, закройте это окно и запустите Vorlix снова — ярлыком на рабочем столе или из
            меню «Пуск».
          </li>
          <li>Если программа не запускается, перезагрузите компьютер и попробуйте ещё раз.</li>
        </ol>
        <div class="unreachable__retry">
          <span class="row muted">
            <Spinner size={16} label={null} />
            <span>
              Пробуем подключиться… Без ответа:{' '}
              <span class="tnum">{plural(failures, ['попытка', 'попытки', 'попыток'])}</span>
            </span>
          </span>
          <Button variant="primary" icon="refresh" onClick={() => api.pingNow()}>
            Повторить сейчас
          </Button>
        </div>
      </div>
    </div>
  );
}
