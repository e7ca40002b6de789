// Games and presets as the program sends them, for the library's tests.
import { estimate } from './program';

export const PRESETS = {
  fps: {
    title: 'Максимум FPS',
    gpu: 2,
    fso_off: true,
    priority: 3,
    desc: 'Мощная видеокарта, высокий приоритет CPU, без оптимизации полноэкранного режима.',
  },
  balance: { title: 'Баланс', gpu: 2, fso_off: false, priority: 6, desc: 'Мощная видеокарта, приоритет «выше среднего».' },
  quiet: {
    title: 'Тихо и холодно',
    gpu: 1,
    fso_off: false,
    priority: null,
    desc: 'Энергосберегающий GPU (на ноутбуке — встройка), обычный приоритет. Меньше шума и нагрева.',
  },
};

export const CS2 = {
  id: 'steam:730',
  source: 'steam',
  appid: 730,
  name: 'Counter-Strike 2',
  folder: 'D:\\SteamLibrary\\steamapps\\common\\Counter-Strike Global Offensive',
  launch_url: 'steam://rungameid/730',
  size_gb: 33.4,
  library: 'D:\\SteamLibrary',
  fps: estimate(240, 202),
  launch: '-novid -high +fps_max 0',
};

export const FIVEM = {
  id: 'rp:fivem',
  source: 'rp',
  appid: 271590,
  name: 'FiveM',
  folder: 'C:\\Users\\Игрок\\AppData\\Local\\FiveM',
  size_gb: 0,
  exe_hint: 'FiveM.exe',
  gta: true,
  fps: estimate(120, 90),
  launch: '',
};

export const FORZA = {
  id: 'xbox:Microsoft.624F8B84B80',
  source: 'xbox',
  appid: null,
  name: 'Forza Horizon 5',
  folder: 'E:\\XboxGames\\Forza Horizon 5\\Content',
  launch_url: null,
  size_gb: 110.2,
  pkg: 'Microsoft.624F8B84B80',
  fps: null,
  launch: '',
};

// An Epic game found by the folder scan: its id is its folder's name.
export const SUGAR = {
  id: 'epic:Sugar Rush',
  source: 'epic',
  appid: null,
  name: 'Sugar Rush',
  folder: 'C:\\Program Files\\Epic Games\\Sugar Rush',
  launch_url: 'com.epicgames.launcher://apps/Sugar%20Rush?action=launch&silent=true',
  size_gb: 2.5,
  fps: null,
  launch: '',
};

export const WITCHER = {
  id: 'gog:1207664643',
  source: 'gog',
  appid: 292030,
  name: 'The Witcher 3: Wild Hunt',
  folder: 'C:\\GOG Games\\The Witcher 3',
  launch_url: 'goggalaxy://openGameView/1207664643',
  size_gb: 48.1,
  exe_hint: 'bin\\x64\\witcher3.exe',
  fps: estimate(90, 60),
  launch: '',
};

// Sorted by name, as the program lists them.
export const GAMES = [CS2, FIVEM, FORZA, SUGAR, WITCHER];
