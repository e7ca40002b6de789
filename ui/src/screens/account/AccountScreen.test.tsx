import { afterEach, describe, expect, it } from 'vitest';
import { byTestId, cleanUp, click, fakeProgram, mount, type, words } from '../../testing/program';
import AccountScreen from './AccountScreen';

const SIGNED_OUT = { configured: true, user: null };
const DISCORD = {
  configured: true,
  user: { id: 'u-1', name: 'Геймер', username: 'gamer', avatar: 'https://cdn.example/a.png', email: '', provider: 'discord' },
};

async function fill(email: string, password?: string) {
  await type(byTestId('account-email') as HTMLInputElement, email);
  if (password !== undefined) await type(byTestId('account-password') as HTMLInputElement, password);
}

async function submit() {
  const form = byTestId('account-email-form') as HTMLFormElement;
  await click(form.querySelector('button[type="submit"]'));
}

describe('AccountScreen', () => {
  afterEach(() => cleanUp());

  it('signs in by e-mail, shows the program’s reason on failure, then the user, and signs out', async () => {
    let me: unknown = SIGNED_OUT;
    let answer: unknown = { ok: false, error: 'Неверная почта или пароль' };
    const program = fakeProgram({
      '/api/auth/me': () => me,
      '/api/auth/email_login': () => answer,
      '/api/auth/logout': () => {
        me = SIGNED_OUT;
        return { ok: true };
      },
    });
    await mount(<AccountScreen />);
    await fill('pat@example.org', 'secret-1');
    await submit();
    expect(words(byTestId('account-error')!)).toBe('Неверная почта или пароль');

    answer = { ok: true };
    me = { configured: true, user: { id: 'u-3', name: 'pat', username: '', avatar: '', email: 'pat@example.org', provider: 'email' } };
    await submit();
    expect(program.sent('/api/auth/email_login')).toEqual([
      { email: 'pat@example.org', password: 'secret-1' },
      { email: 'pat@example.org', password: 'secret-1' },
    ]);
    const user = byTestId('account-user')!;
    expect(words(user)).toContain('pat@example.org');
    expect(words(user)).toContain('Почта');
    expect(user.querySelector('img')).toBeNull();

    await click(byTestId('account-logout'));
    expect(program.count('/api/auth/logout')).toBe(1);
    expect(byTestId('account-email-form')).not.toBeNull();
  });

  it('creates an account with the confirmation notice, and sends a reset link', async () => {
    const program = fakeProgram({
      '/api/auth/me': SIGNED_OUT,
      '/api/auth/email_signup': { ok: true, confirm: true },
      '/api/auth/email_reset': { ok: true },
    });
    await mount(<AccountScreen />);
    await click(byTestId('account-mode-signup'));
    await fill('new@example.org', 'long-password');
    await submit();
    expect(words(byTestId('account-notice')!)).toContain('мы отправили письмо на new@example.org');
    expect(program.sent('/api/auth/email_signup')).toEqual([{ email: 'new@example.org', password: 'long-password' }]);

    await click(byTestId('account-mode-reset'));
    expect(byTestId('account-password')).toBeNull();
    await submit();
    expect(program.sent('/api/auth/email_reset')).toEqual([{ email: 'new@example.org' }]);
    expect(words(byTestId('account-notice')!)).toContain('ссылкой для нового пароля');
  });

  it('starts the Discord sign-in in the browser, and shows a signed-in Discord user with the avatar', async () => {
    const program = fakeProgram({ '/api/auth/me': SIGNED_OUT, '/api/auth/login': { ok: true } });
    await mount(<AccountScreen />);
    await click(byTestId('account-discord'));
    expect(program.count('/api/auth/login')).toBe(1);
    expect(byTestId('account-discord-waiting')).not.toBeNull();
    cleanUp();

    fakeProgram({ '/api/auth/me': DISCORD });
    await mount(<AccountScreen />);
    const user = byTestId('account-user')!;
    expect(words(user)).toContain('@gamer');
    expect(user.querySelector('img')!.getAttribute('src')).toBe('https://cdn.example/a.png');
  });

  it('says when this build has no sign-in service', async () => {
    fakeProgram({ '/api/auth/me': { configured: false, user: null } });
    await mount(<AccountScreen />);
    expect(byTestId('account-unconfigured')).not.toBeNull();
    expect(byTestId('account-discord')).toBeNull();
  });
});
