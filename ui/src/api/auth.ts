// The account: who is signed in, signing in with Discord (in the user's own
// browser) or by e-mail, creating an account, resetting a password, signing out.
import { isObject, text, type Json } from './decoders';
import type { Transport } from './transport';

export interface AccountUser {
  id: string | null;
  name: string;
  // Discord accounts only.
  username: string;
  // A picture address, or "".
  avatar: string;
  email: string;
  provider: string;
}

export interface Account {
  // The build knows the sign-in service's address; without it nobody can sign in.
  configured: boolean;
  user: AccountUser | null;
}

export function readAccountUser(raw: unknown): AccountUser | null {
  if (!isObject(raw)) return null;
  return {
    id: typeof raw.id === 'string' ? raw.id : null,
    name: text(raw.name) || 'Игрок',
    username: text(raw.username),
    avatar: text(raw.avatar),
    email: text(raw.email),
    provider: text(raw.provider) || 'discord',
  };
}

function readAccount(reply: Json): Account {
  return { configured: reply.configured === true, user: readAccountUser(reply.user) };
}

export function authRoutes(t: Transport) {
  return {
    async account(): Promise<Account> {
      return readAccount(await t.get('/api/auth/me'));
    },

    // True when the browser was sent to Discord; the program finishes the
    // sign-in when the browser comes back to it.
    async discordLogin(): Promise<boolean> {
      return (await t.lenient('POST', '/api/auth/login')).ok === true;
    },

    // Throws ApiError "failure" with the program's Russian reason.
    async emailLogin(email: string, password: string): Promise<void> {
      await t.post('/api/auth/email_login', { email, password });
    },

    // confirm: the address must be confirmed from the letter before signing in.
    async emailSignup(email: string, password: string): Promise<{ confirm: boolean }> {
      const reply = await t.post('/api/auth/email_signup', { email, password });
      return { confirm: reply.confirm !== false };
    },

    async emailReset(email: string): Promise<void> {
      await t.post('/api/auth/email_reset', { email });
    },

    async logout(): Promise<void> {
      await t.post('/api/auth/logout');
    },
  };
}

export type AuthRoutes = ReturnType<typeof authRoutes>;
