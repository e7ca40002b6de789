import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { Button, Spinner } from '../design';
import type { ScreenEntry } from '../screens';

// Loaded screens stay loaded: coming back to one is instant.
const loaded = new Map<string, ComponentType>();

type Loading = { screen: ComponentType } | { failed: true } | null;

export function ScreenHost({ entry }: { entry: ScreenEntry }) {
  const [state, setState] = useState<Loading>(null);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    const ready = loaded.get(entry.id);
    if (ready) {
      setState({ screen: ready });
      return;
    }
    setState(null);
    let live = true;
    entry.load().then(
      (module) => {
        loaded.set(entry.id, module.default);
        if (live) setState({ screen: module.default });
      },
      () => live && setState({ failed: true }),
    );
    return () => {
      live = false;
    };
  }, [entry, attempt]);

  useEffect(() => {
    document.title = `${entry.label} — Vorlix`;
  }, [entry]);

  if (state === null) {
    return (
      <div class="screen-loading">
        <Spinner size={28} />
      </div>
    );
  }
  if ('failed' in state) {
    return (
      <div class="screen-failed stack">
        <h1>Не удалось открыть раздел «{entry.label}»</h1>
        <p class="muted">Программа не отдала файлы этого раздела. Проверьте связь с Vorlix и попробуйте ещё раз.</p>
        <div>
          <Button variant="primary" icon="refresh" onClick={() => setAttempt((n) => n + 1)}>
            Попробовать снова
          </Button>
        </div>
      </div>
    );
  }
  const Screen = state.screen;
  return <Screen />;
}
