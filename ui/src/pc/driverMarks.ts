// How old a driver is, in words, and the marks its status gets: shared by
// «Драйверы», «NVIDIA», the AMD/Intel panel and the card on «Главная».
import type { DriverStatus, GpuDriverStatus } from '../api';
import { plural, type Tone } from '../design';

const DAYS = ['день', 'дня', 'дней'] as const;
const MONTHS = ['месяц', 'месяца', 'месяцев'] as const;
const YEARS = ['год', 'года', 'лет'] as const;

// «12 дней», «5 месяцев», «3 года»: the largest unit that fits whole.
export function ageText(days: number | null): string {
  if (days === null) return '';
  if (days < 1) return 'сегодня';
  if (days < 60) return `${plural(days, DAYS)} назад`;
  if (days < 730) return `${plural(Math.floor(days / 30.44), MONTHS)} назад`;
  return `${plural(Math.floor(days / 365.25), YEARS)} назад`;
}

export const DRIVER_MARK: Record<DriverStatus, { tone: Tone; label: string }> = {
  ok: { tone: 'green', label: 'В порядке' },
  check: { tone: 'blue', label: 'Проверить' },
  old: { tone: 'amber', label: 'Устарел' },
  bad: { tone: 'red', label: 'Базовый драйвер' },
};

export const GPU_DRIVER_MARK: Record<GpuDriverStatus, { tone: Tone; label: string }> = {
  ok: { tone: 'green', label: 'Свежий' },
  check: { tone: 'blue', label: 'Возможно, есть новее' },
  old: { tone: 'amber', label: 'Устарел' },
  unknown: { tone: 'neutral', label: 'Дата неизвестна' },
};

// «от 02.01.2024, 2 года назад», or nothing without a date.
export function dateLine(date: string, days: number | null): string {
  if (!date) return '';
  const age = ageText(days);
  return age ? `от ${date}, ${age}` : `от ${date}`;
}

// Where a graphics card's own settings live in Vorlix.
export function vendorScreen(vendor: string): { href: string; label: string } | null {
  if (vendor === 'nvidia') return { href: '#/nvidia', label: 'Настройки NVIDIA' };
  if (vendor === 'amd' || vendor === 'intel') return { href: '#/gpu', label: 'Панель AMD / Intel' };
  return null;
}
