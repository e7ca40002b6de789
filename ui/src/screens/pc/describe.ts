// Words for the hardware figures, shared by «Мой ПК» and the home card.
import type { CpuInfo, HardwareInfo, RamInfo } from '../../api';
import { formatNumber, plural } from '../../design';

import { NBSP } from '../../design';
export { NBSP };

export function gigabytes(n: number): string {
  return `${formatNumber(n)}${NBSP}ГБ`;
}

// Drives are sold in decimal units, and the program counts them so: a
// «1 ТБ» drive reads 1 ТБ here, as on its box.
export function driveSize(sizeGb: number): string {
  if (sizeGb >= 1000) return `${formatNumber(Math.round(sizeGb / 100) / 10)}${NBSP}ТБ`;
  return gigabytes(Math.round(sizeGb));
}

export function cpuCounts(cpu: CpuInfo): string {
  const parts: string[] = [];
  if (cpu.cores) parts.push(plural(cpu.cores, ['ядро', 'ядра', 'ядер']));
  if (cpu.threads) parts.push(plural(cpu.threads, ['поток', 'потока', 'потоков']));
  return parts.join(' · ');
}

export function ramLine(ram: RamInfo): string {
  const parts: string[] = [];
  if (ram.sticks) parts.push(plural(ram.sticks, ['модуль', 'модуля', 'модулей']));
  if (ram.speed) parts.push(`${formatNumber(ram.speed)}${NBSP}МГц`);
  return parts.join(', ');
}

export function ramTotal(hw: HardwareInfo): string {
  return hw.ram.total_gb > 0 ? gigabytes(hw.ram.total_gb) : 'объём не определён';
}

export const SCORE_NOTE = 'RTX 3060 и Ryzen 5 5600X = 100';
