import { Icon } from '../design';
import { SCREENS, type ScreenEntry } from '../screens';
import { ConnectionBadge } from './ConnectionBadge';
import { RollbackSlot } from './RollbackSlot';
import { screenHref } from './screenRoute';

export function Nav({ current }: { current: ScreenEntry }) {
  return (
    <nav class="nav" aria-label="Разделы">
      <div class="nav__brand">
        <span class="nav__logo" aria-hidden="true">
          <Icon name="bolt" size={18} />
        </span>
        <span class="nav__brand-name">Vorlix</span>
      </div>
      <ul class="plain-list nav__list">
        {SCREENS.map((screen) => (
          <li key={screen.id}>
            <a
              class="nav__link"
              href={screenHref(screen)}
              aria-current={screen === current ? 'page' : undefined}
              title={screen.label}
            >
              <Icon name={screen.icon} />
              <span class="nav__label">{screen.label}</span>
            </a>
          </li>
        ))}
      </ul>
      <div class="nav__footer">
        <div class="nav__rollback">
          <RollbackSlot />
        </div>
        <ConnectionBadge />
      </div>
    </nav>
  );
}
