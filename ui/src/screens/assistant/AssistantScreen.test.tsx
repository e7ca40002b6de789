import { afterEach, describe, expect, it } from 'vitest';
import { byTestId, cleanUp, click, fakeProgram, mount, type, words } from '../../testing/program';
import AssistantScreen from './AssistantScreen';
import { quotas } from '../../state/assistantQuota';

const SIGNED_IN = { configured: true, user: { id: 'u1', name: 'Я', username: '', avatar: '', email: 'a@b.c', provider: 'email' } };

async function ask(text: string) {
  await type(byTestId('assistant-input') as HTMLInputElement, text);
  await click(byTestId('assistant-send'));
}

describe('AssistantScreen', () => {
  afterEach(() => {
    cleanUp();
    quotas.set(null);
  });

  it('sends the conversation and shows the answer with the quota left', async () => {
    const program = fakeProgram({ '/api/auth/me': SIGNED_IN, '/api/ai/chat': { ok: true, text: 'Обновите драйвер.', left: 19, limit: 20 } });
    await mount(<AssistantScreen />);
    await ask('Почему фризы?');
    expect(words(byTestId('assistant-assistant')!)).toContain('Обновите драйвер.');
    expect(words(byTestId('assistant-quota')!)).toContain('Осталось 19 из 20 вопросов');
    await ask('А ещё?');
    expect(program.sent('/api/ai/chat')[1]).toEqual({
      messages: [
        { role: 'user', content: 'Почему фризы?' },
        { role: 'assistant', content: 'Обновите драйвер.' },
        { role: 'user', content: 'А ещё?' },
      ],
    });
  });

  it('keeps the question on a refusal and says why', async () => {
    const cases = [
      { reply: { ok: false, error: 'limit', detail: 'HTTP 429 · /ai-chat · {}', limit: 20 }, says: 'Вопросы на сегодня закончились' },
      { reply: { ok: false, error: 'not_deployed', detail: 'HTTP 404 · /ai-chat · {}', limit: null }, says: 'HTTP 404 · /ai-chat' },
      { reply: { ok: false, error: 'network' }, says: 'Нет связи с сервером' },
    ];
    for (const c of cases) {
      fakeProgram({ '/api/auth/me': SIGNED_IN, '/api/ai/chat': c.reply });
      await mount(<AssistantScreen />);
      await ask('Вопрос');
      expect(words(byTestId('assistant-error')!)).toContain(c.says);
      expect((byTestId('assistant-input') as HTMLTextAreaElement).value).toBe('Вопрос');
      expect(byTestId('assistant-user')).toBeNull();
      cleanUp();
    }
  });

  it('offers the sign-in to a signed-out user', async () => {
    const program = fakeProgram({ '/api/auth/me': { configured: true, user: null } });
    await mount(<AssistantScreen />);
    expect(byTestId('assistant-login')).not.toBeNull();
    expect(byTestId('assistant-input')).toBeNull();
    expect(program.count('/api/ai/chat')).toBe(0);
  });
});
