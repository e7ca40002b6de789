// Every screen of the app, in navigation order. Adding a screen is one line
// here plus its folder: the navigation, the address (#/id) and the lazy
// loading follow from this list.
import type { ComponentType } from 'preact';
import type { IconName } from '../design';

export interface ScreenEntry {
  // The address after «#/»; stable, since other screens link to it.
  id: string;
  // The navigation label, in Russian.
  label: string;
  icon: IconName;
  // Each screen is its own chunk, so the first paint loads only the shell
  // and the screen in view.
  load: () => Promise<{ default: ComponentType }>;
}

export const SCREENS: readonly ScreenEntry[] = [
  { id: 'home', label: 'Главная', icon: 'home', load: () => import('./home/HomeScreen') },
  { id: 'tweaks', label: 'Твики', icon: 'sliders', load: () => import('./tweaks/TweaksScreen') },
  { id: 'pc', label: 'Мой ПК', icon: 'cpu', load: () => import('./pc/PcScreen') },
  { id: 'games', label: 'Игры', icon: 'gamepad', load: () => import('./games/GamesScreen') },
  { id: 'library', label: 'Библиотека', icon: 'package', load: () => import('./library/LibraryScreen') },
  { id: 'bench', label: 'Тест ПК', icon: 'chart', load: () => import('./bench/BenchScreen') },
  { id: 'stress', label: 'Стресс-тест', icon: 'bolt', load: () => import('./stress/StressScreen') },
  { id: 'clean', label: 'Очистка', icon: 'trash', load: () => import('./clean/CleanScreen') },
  { id: 'disk', label: 'Диск', icon: 'disk', load: () => import('./disk/DiskScreen') },
  { id: 'memory', label: 'Память', icon: 'memory', load: () => import('./memory/MemoryScreen') },
  { id: 'startup', label: 'Автозагрузка', icon: 'play', load: () => import('./startup/StartupScreen') },
  { id: 'news', label: 'Новости', icon: 'broadcast', load: () => import('./news/NewsScreen') },
  { id: 'drivers', label: 'Драйверы', icon: 'puzzle', load: () => import('./drivers/DriversScreen') },
  { id: 'nvidia', label: 'NVIDIA', icon: 'gpu', load: () => import('./nvidia/NvidiaScreen') },
  { id: 'gpu', label: 'AMD / Intel', icon: 'palette', load: () => import('./gpu/GpuPanelScreen') },
  { id: 'account', label: 'Аккаунт', icon: 'user', load: () => import('./account/AccountScreen') },
  { id: 'board', label: 'Рейтинг', icon: 'star', load: () => import('./board/BoardScreen') },
  { id: 'assistant', label: 'Ассистент', icon: 'info', load: () => import('./assistant/AssistantScreen') },
];

export const HOME = SCREENS[0]!;

export function findScreen(id: string): ScreenEntry | undefined {
  return SCREENS.find((screen) => screen.id === id);
}
