// The bottom of the navigation column belongs to the red roll-back arrow:
// once the change journal has entries, it renders here on every screen.
// Until the journal exists there is nothing to undo, so nothing shows.
export function RollbackSlot() {
  return null;
}
