interface SpinnerProps {
  size?: number;
  // Read out by screen readers; null when the surrounding control already
  // says that something is under way (a busy button).
  label?: string | null;
}

export function Spinner({ size = 20, label = 'Загрузка…' }: SpinnerProps) {
  return (
    <span
      class="spinner"
      style={{ width: `${size}px`, height: `${size}px` }}
      role={label ? 'status' : undefined}
      aria-label={label ?? undefined}
      aria-hidden={label ? undefined : 'true'}
    />
  );
}
