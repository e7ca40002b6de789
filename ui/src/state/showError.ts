import { ApiError, errorText } from '../api';
import { toast } from '../design';

// The usual way for a screen to report a failed call. "admin" and "login"
// are answered centrally (the elevation dialog, the sign-in), so they get no
// second message here.
export function showError(error: unknown): void {
  if (error instanceof ApiError && (error.kind === 'admin' || error.kind === 'login')) return;
  toast(errorText(error), 'error');
}
