import { useEffect, useState } from 'preact/hooks';
import { api, type AccountUser } from '../../api';

// Who is signed in, asked of the program once per mount: undefined while it
// answers, null when nobody is (or the program could not say).
export function useSignedIn(): AccountUser | null | undefined {
  const [user, setUser] = useState<AccountUser | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    api.account().then(
      (account) => live && setUser(account.user),
      () => live && setUser(null),
    );
    return () => {
      live = false;
    };
  }, []);
  return user;
}
