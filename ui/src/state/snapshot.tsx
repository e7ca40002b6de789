// The one copy of GET /api/state the whole window shares. The roll-back
// arrow, the first-run step and the screens all read it from here, so they
// never disagree about what the program said last, and the program is asked
// once however many of them are on screen.
import { useEffect, useState } from 'preact/hooks';
import { api, errorText, type Snapshot } from '../api';
import { Button, Waiting } from '../design';

// While the program is still gathering (ready: false) the snapshot changes
// by itself; after that it only changes when the user acts, and every action
// reloads it explicitly.
export const SNAPSHOT_POLL_MS = 3000;

export interface SnapshotView {
  snapshot: Snapshot | null;
  // The last load's failure; cleared by the next good one. A snapshot loaded
  // earlier stays in place meanwhile.
  error: unknown;
}

type Listener = (view: SnapshotView) => void;

export class SnapshotStore {
  private view: SnapshotView = { snapshot: null, error: null };
  private readonly listeners = new Set<Listener>();
  private demand = 0;
  private inFlight: Promise<void> | null = null;
  private queued: Promise<void> | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly load: () => Promise<Snapshot>,
    private readonly pollMs = SNAPSHOT_POLL_MS,
  ) {}

  get current(): SnapshotView {
    return this.view;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    if (this.view.snapshot === null && this.inFlight === null) void this.refresh();
    else this.schedule();
    return () => {
      this.listeners.delete(listener);
      this.schedule();
    };
  }

  // For a screen that watches something the program fills in over time
  // (a game scan): keeps polling until the returned function is called.
  keepFresh(): () => void {
    this.demand++;
    this.schedule();
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.demand--;
      this.schedule();
    };
  }

  // Loads now. A call made while a load is already under way waits for one
  // more load after it: the running one may have been answered before the
  // change the caller wants to see.
  refresh(): Promise<void> {
    if (this.inFlight === null) {
      this.inFlight = this.loadOnce();
      return this.inFlight;
    }
    this.queued ??= this.inFlight.then(() => {
      this.queued = null;
      return this.refresh();
    });
    return this.queued;
  }

  // Forgets everything; tests start each case from nothing.
  reset(): void {
    clearTimeout(this.timer);
    this.view = { snapshot: null, error: null };
    this.listeners.clear();
    this.demand = 0;
    this.inFlight = null;
    this.queued = null;
  }

  private async loadOnce(): Promise<void> {
    clearTimeout(this.timer);
    try {
      const snapshot = await this.load();
      this.view = { snapshot, error: null };
    } catch (error) {
      this.view = { snapshot: this.view.snapshot, error };
    } finally {
      this.inFlight = null;
    }
    for (const listener of this.listeners) listener(this.view);
    this.schedule();
  }

  private needsPolling(): boolean {
    if (this.listeners.size === 0) return false;
    const { snapshot, error } = this.view;
    return this.demand > 0 || snapshot === null || error !== null || !snapshot.ready;
  }

  private schedule(): void {
    clearTimeout(this.timer);
    if (this.inFlight !== null || !this.needsPolling()) return;
    this.timer = setTimeout(() => void this.refresh(), this.pollMs);
  }
}

export const snapshots = new SnapshotStore(() => api.state());

// The program may have restarted in between (elevated, updated): what it
// says now can differ from what it said before the silence.
api.subscribe((next, prev) => {
  if (next.state === 'connected' && prev.state === 'lost') void snapshots.refresh();
});

export function useSnapshot(store: SnapshotStore = snapshots): SnapshotView {
  const [view, setView] = useState(store.current);
  useEffect(() => {
    setView(store.current);
    return store.subscribe(setView);
  }, [store]);
  return view;
}

// A screen's stand-in for the content it cannot show yet: the failed first
// load of the state with a way to retry, otherwise what it waits for. A failed
// reload after a snapshot has come is not shown: the store keeps trying by
// itself. It lives beside the store so that it ships in the main chunk with
// it, rather than as a small chunk of its own that every screen fetches.
export function SnapshotState({ waiting }: { waiting: string }) {
  const { snapshot, error } = useSnapshot();
  if (snapshot || !error) return <Waiting class="page-state">{waiting}</Waiting>;
  return (
    <div class="stack page-state">
      <p role="alert" class="text-error">
        {errorText(error)}
      </p>
      <div>
        <Button icon="refresh" onClick={() => void snapshots.refresh()}>
          Загрузить снова
        </Button>
      </div>
    </div>
  );
}
