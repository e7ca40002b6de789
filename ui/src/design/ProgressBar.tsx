import { percentText } from './format';
interface ProgressBarProps {
  // 0…1; leave out while the amount of work is not known yet.
  value?: number | undefined;
  // What is in progress, e.g. «Сканирование диска C:».
  label: string;
}

export function ProgressBar({ value, label }: ProgressBarProps) {
  const known = typeof value === 'number' && Number.isFinite(value);
  const percent = known ? Math.round(Math.min(1, Math.max(0, value)) * 100) : 0;
  return (
    <div
      class={known ? 'progress' : 'progress progress--indeterminate'}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={known ? percent : undefined}
      aria-valuetext={known ? percentText(percent) : 'Идёт работа…'}
    >
      <div class="progress__fill" style={known ? { width: `${percent}%` } : undefined} />
    </div>
  );
}
