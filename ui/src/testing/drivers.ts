// A driver survey as GET /api/drivers sends it, for «Драйверы» and the card on «Главная».
export const GPU = {
  name: 'NVIDIA GeForce RTX 3060',
  version: '31.0.15.3623',
  provider: 'NVIDIA',
  date: '02.01.2024',
  age_days: 400,
  status: 'old',
  note: 'Драйверу больше полугода — скорее всего есть новее',
  vendor: 'nvidia',
  link_title: 'NVIDIA App / сайт NVIDIA',
  link: 'https://nvidia.example/app',
  pretty: '536.23',
};
export const LAN = { name: 'Realtek PCIe GbE Family Controller', version: '10.68', provider: 'Realtek', date: '15.01.2024', age_days: 30, status: 'ok', note: '' };
export const UPDATE_ID = '0b5f0d3e-8f2a-4c7e-9b1d-2a6c8e4f1a3b';

export function survey(fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    scanning: false,
    ready: true,
    groups: [
      { id: 'gpu', title: 'Видеокарта', icon: 'gamepad', items: [GPU] },
      { id: 'wifi', title: 'Wi-Fi', icon: 'wifi', items: [] },
      { id: 'lan', title: 'Проводной интернет', icon: 'plug', items: [LAN] },
    ],
    problems: [{ name: 'Неизвестное устройство', class: '', code: 28, text: 'Драйвер не установлен' }],
    wu: { state: 'idle', updates: [], error: '' },
    install: { state: 'idle', log: [] },
    ...fields,
  };
}
