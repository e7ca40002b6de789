// The assistant's daily quota as its last answer in this run gave it. No route
// tells the quota without asking a question, so «Главная» shows what the last
// question left rather than asking one of its own.
import { useEffect, useState } from 'preact/hooks';
import { plural } from '../design';

const QUESTIONS = ['вопрос', 'вопроса', 'вопросов'] as const;

export interface Quota {
  left: number;
  limit: number | null;
}

let current: Quota | null = null;
const readers = new Set<(quota: Quota | null) => void>();

export const quotas = {
  get: (): Quota | null => current,
  set(quota: Quota | null): void {
    current = quota;
    for (const read of readers) read(quota);
  },
};

export function useQuota(): Quota | null {
  const [quota, setQuota] = useState(current);
  useEffect(() => {
    readers.add(setQuota);
    setQuota(current);
    return () => void readers.delete(setQuota);
  }, []);
  return quota;
}

// «Осталось 3 из 5 вопросов на сегодня», on «Ассистент» and on «Главная».
export function quotaText(left: number, limit: number | null): string {
  return limit === null ? `Осталось ${plural(left, QUESTIONS)} на сегодня` : `Осталось ${left} из ${plural(limit, QUESTIONS)} на сегодня`;
}
