// Russian number words and sizes. Every count shown next to a noun goes
// through plural(), so no screen glues word endings together by hand.

// The three Russian forms of a noun after a number: for 1, for 2–4, for 5+.
// Example: ['игра', 'игры', 'игр'].
export type PluralForms = readonly [one: string, few: string, many: string];

export function pluralForm(n: number, forms: PluralForms): string {
  const abs = Math.abs(n);
  // A fraction takes the genitive singular: «1,5 игры», «2,5 гигабайта».
  if (!Number.isInteger(abs)) return forms[1];
  const lastTwo = abs % 100;
  const last = abs % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return forms[2];
  if (last === 1) return forms[0];
  if (last >= 2 && last <= 4) return forms[1];
  return forms[2];
}

// «5 игр», with the number grouped the Russian way («1 234 игры»).
export function plural(n: number, forms: PluralForms): string {
  return `${formatNumber(n)}\u00a0${pluralForm(n, forms)}`;
}

const INTEGER = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 0 });
const ONE_DECIMAL = new Intl.NumberFormat('ru-RU', {
  minimumFractionDigits: 1,
  maximumFractionDigits: 1,
});

export function formatNumber(n: number): string {
  return Number.isInteger(n) ? INTEGER.format(n) : ONE_DECIMAL.format(n);
}

const MB = 1024 * 1024;
const SIZE_UNITS = ['МБ', 'ГБ', 'ТБ'] as const;

// Binary units, as Windows Explorer counts them, with one decimal:
// «512,0 МБ», «3,4 ГБ». Drives past a terabyte read in ТБ.
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0\u00a0МБ';
  // Something that exists never reads as zero.
  if (bytes < 0.1 * MB) return '0,1\u00a0МБ';
  // The unit is picked after rounding, so 1023,96 МБ reads «1,0 ГБ», not «1 024,0 МБ».
  let value = bytes / MB;
  let unit = 0;
  for (;;) {
    const rounded = Math.round(value * 10) / 10;
    if (rounded < 1024 || unit === SIZE_UNITS.length - 1) {
      return `${ONE_DECIMAL.format(rounded)}\u00a0${SIZE_UNITS[unit]}`;
    }
    value /= 1024;
    unit++;
  }
}

// Every unit stands after a no-break space, so «27 %» or «5–15 %» never
// breaks between the figure and its sign.
export const NBSP = '\u00a0';

export function percentText(value: number | string): string {
  return `${typeof value === 'number' ? formatNumber(value) : value}${NBSP}%`;
}
