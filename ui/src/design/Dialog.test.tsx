import { render } from 'preact';
import { useState } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Dialog } from './Dialog';

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement('div');
  document.body.append(root);
});

afterEach(() => {
  render(null, root);
  document.body.innerHTML = '';
});

function Harness({ dismissible = true, autofocusCancel = false }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button id="opener" onClick={() => setOpen(true)}>
        Открыть
      </button>
      <Dialog
        open={open}
        title="Удалить временные файлы?"
        onClose={() => setOpen(false)}
        dismissible={dismissible}
        actions={
          <>
            <button id="confirm">Удалить</button>
            <button id="cancel" data-autofocus={autofocusCancel || undefined}>
              Отмена
            </button>
          </>
        }
      >
        <input id="field" />
      </Dialog>
    </>
  );
}

async function openDialog(props: Parameters<typeof Harness>[0] = {}) {
  await act(() => render(<Harness {...props} />, root));
  const opener = document.getElementById('opener')!;
  opener.focus();
  await act(() => opener.click());
  return opener;
}

function press(key: string, shiftKey = false): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
}

const focusedId = () => (document.activeElement as HTMLElement | null)?.id;
const dialog = () => document.querySelector('[role="dialog"]');

describe('Dialog', () => {
  it('takes focus, keeps Tab inside, closes on Escape and gives focus back', async () => {
    const opener = await openDialog();
    expect(dialog()).not.toBeNull();
    expect(dialog()!.getAttribute('aria-labelledby')).toBe(dialog()!.querySelector('h2')!.id);
    expect(focusedId()).toBe('field');
    // The page behind cannot be reached while the dialog is up.
    expect(root.hasAttribute('inert')).toBe(true);

    document.getElementById('cancel')!.focus();
    expect(press('Tab').defaultPrevented).toBe(true);
    expect(focusedId()).toBe('field');

    expect(press('Tab', true).defaultPrevented).toBe(true);
    expect(focusedId()).toBe('cancel');

    // Between the ends the browser moves focus itself.
    document.getElementById('field')!.focus();
    expect(press('Tab').defaultPrevented).toBe(false);

    await act(() => void press('Escape'));
    expect(dialog()).toBeNull();
    expect(root.hasAttribute('inert')).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  it('pulls focus back when it lands outside', async () => {
    await openDialog();
    const outside = document.createElement('button');
    document.body.append(outside);
    outside.focus();
    expect(dialog()!.contains(document.activeElement)).toBe(true);
  });

  it('starts on the control marked data-autofocus', async () => {
    await openDialog({ autofocusCancel: true });
    expect(focusedId()).toBe('cancel');
  });

  it('ignores Escape and backdrop clicks while not dismissible', async () => {
    await openDialog({ dismissible: false });
    await act(() => void press('Escape'));
    const backdrop = document.querySelector('.dialog-backdrop')!;
    await act(() => void backdrop.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(dialog()).not.toBeNull();
  });

  it('closes on a backdrop click, but not on a click inside the panel', async () => {
    await openDialog();
    await act(() => void dialog()!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(dialog()).not.toBeNull();
    const backdrop = document.querySelector('.dialog-backdrop')!;
    await act(() => void backdrop.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(dialog()).toBeNull();
  });
});
