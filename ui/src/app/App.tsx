import type { ComponentType } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, MESSAGES, type Connection } from '../api';
import { Spinner, toast, Toaster } from '../design';
import { ElevationDialog } from './ElevationDialog';
import { Nav } from './Nav';
import { useScreen } from './screenRoute';
import { ScreenHost } from './ScreenHost';
import { useSnapshot } from '../state/snapshot';
import { Unreachable } from './Unreachable';
import { useConnection } from '../state/useConnection';
import './shell.css';

// After this many silent pings (about ten seconds) a program that was there
// is treated as gone, not as busy. A program never reached is gone as soon
// as the connection counts as lost.
const UNREACHABLE_AFTER_FAILURES = 5;

export function isUnreachable(connection: Connection): boolean {
  return (
    connection.state === 'lost' &&
    (!connection.everConnected || connection.failures >= UNREACHABLE_AFTER_FAILURES)
  );
}

const RELOAD_KEY = 'vorlix-stale-token-reload';

// A refused token means a new run of the program answers on the same port
// and this page still carries the old run's token. Reloading fetches the
// page with the new one. Once a minute at most, so a real refusal cannot
// turn into a reload loop.
function reloadForFreshToken(): void {
  const last = Number(sessionStorage.getItem(RELOAD_KEY) ?? 0);
  if (Date.now() - last < 60_000) return;
  sessionStorage.setItem(RELOAD_KEY, String(Date.now()));
  location.reload();
}

type FirstRunStep = ComponentType<{ admin: boolean; onDone: () => void }>;

// The first-run step is seen once per install, so its code loads only when
// the program says it is due; its frame covers the window at once, so the
// shell never flashes up first. Once up it stays until the user finishes
// it, even after the reload that already says it is done: the backup
// result is read there first.
function useFirstRun(): { open: boolean; Step: FirstRunStep | null; admin: boolean; finish: () => void } {
  const { snapshot } = useSnapshot();
  const due = snapshot !== null && snapshot.settings.first_run_done !== true;
  const [seen, setSeen] = useState(false);
  const [finished, setFinished] = useState(false);
  const [Step, setStep] = useState<FirstRunStep | null>(null);
  const open = (due || seen) && !finished;

  useEffect(() => {
    if (due) setSeen(true);
  }, [due]);

  useEffect(() => {
    if (!open || Step) return;
    let live = true;
    import('./FirstRun').then(
      (module) => live && setStep(() => module.default),
      // Without its code the step cannot be offered; the app stays usable.
      () => live && setFinished(true),
    );
    return () => {
      live = false;
    };
  }, [open, Step]);

  return { open, Step, admin: snapshot?.admin === true, finish: () => setFinished(true) };
}

export function App() {
  const screen = useScreen();
  const connection = useConnection();
  const main = useRef<HTMLElement>(null);

  useEffect(() => {
    const offConnection = api.subscribe((next, prev) => {
      if (prev.state === 'lost' && prev.everConnected && next.state === 'connected') {
        toast('Связь с программой восстановлена', 'success');
      }
      if (next.state === 'lost' && next.refused) reloadForFreshToken();
    });
    // A reply that needs an account opens the sign-in, saying why.
    const offLogin = api.onNeedsLogin(() => {
      toast(MESSAGES.login, 'warning');
      location.hash = '#/account';
    });
    return () => {
      offConnection();
      offLogin();
    };
  }, []);

  const unreachable = isUnreachable(connection);
  const firstRun = useFirstRun();

  return (
    <>
      <div class="shell" inert={unreachable || firstRun.open}>
        <a
          class="skip-link"
          href="#screen"
          onClick={(event) => {
            // The hash belongs to the router; move focus without touching it.
            event.preventDefault();
            main.current?.focus();
          }}
        >
          Перейти к содержимому
        </a>
        <Nav current={screen} />
        {/* Focusable, so the keyboard can scroll a screen that has no control in
            view; the skip link lands here too. */}
        <main id="screen" class="screen" ref={main} tabIndex={0} aria-label="Содержимое раздела">
          <ScreenHost entry={screen} />
        </main>
      </div>
      {firstRun.open && (
        // Named by the step's heading once its code has loaded, and by the label until then.
        <div
          class="first-run"
          role="dialog"
          aria-modal="true"
          aria-label="Резервная копия"
          aria-labelledby="first-run-title"
          data-testid="first-run"
        >
          {firstRun.Step ? (
            <firstRun.Step admin={firstRun.admin} onDone={firstRun.finish} />
          ) : (
            <Spinner size={28} label="Загрузка…" />
          )}
        </div>
      )}
      <Toaster />
      <ElevationDialog />
      {unreachable && <Unreachable />}
    </>
  );
}
