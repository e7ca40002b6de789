import { errorText } from '../api';
import { Button, Waiting } from '../design';
import { snapshots, useSnapshot } from './snapshot';

// A screen's stand-in for the content it cannot show yet: the failed first
// load of the state with a way to retry, otherwise what it waits for. A failed
// reload that leaves an older snapshot in place is not shown: the store keeps
// trying by itself, and the older copy is still worth waiting on.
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
