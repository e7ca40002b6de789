// The outside web services through the program: the Steam store search and
// estimates, the news feed, and the self-updater.
import { appid, count, finite, isObject, list, text, type Json } from './decoders';
import { readFps, type FpsEstimate } from './games';
import type { Transport } from './transport';

export interface StoreGame {
  appid: number;
  name: string;
}

// GET /api/estimate/<appid>: from the games database ("db"), from the store's
// requirements ("rec" / "min", or null when none could be rated), or the
// store did not answer (error "net").
export interface StoreEstimate {
  fps: FpsEstimate | null;
  source: 'db' | 'rec' | 'min' | null;
  name: string | null;
  req_gpu: string;
  req_cpu: string;
  error: 'net' | null;
}

export type NewsKind = 'game' | 'news';

export interface NewsItem {
  source: string;
  kind: NewsKind;
  appid: number | null;
  title: string;
  text: string;
  url: string;
  // Unix seconds.
  date: number;
  image: string;
}

export interface UpdateInfo {
  current: string;
  latest: string;
  configured: boolean;
  available: boolean;
  notes: string;
  url: string;
  size: number;
  sha256: string;
  can_install: boolean;
  error: string;
}

export type DownloadPhase = 'idle' | 'downloading' | 'installing' | 'error';

export interface DownloadState {
  state: DownloadPhase;
  progress: number;
  error: string;
}

function readStoreGame(raw: unknown): StoreGame | null {
  if (!isObject(raw)) return null;
  const id = appid(raw.appid);
  return id === null ? null : { appid: id, name: text(raw.name) };
}

function readNews(raw: unknown): NewsItem | null {
  if (!isObject(raw) || typeof raw.url !== 'string' || typeof raw.title !== 'string') return null;
  return {
    source: text(raw.source),
    kind: raw.kind === 'game' ? 'game' : 'news',
    appid: appid(raw.appid),
    title: raw.title,
    text: text(raw.text),
    url: raw.url,
    date: finite(raw.date) ?? 0,
    image: text(raw.image),
  };
}

export function readEstimate(raw: Json): StoreEstimate {
  const source = raw.source;
  return {
    fps: readFps(raw.fps),
    source: source === 'db' || source === 'rec' || source === 'min' ? source : null,
    name: typeof raw.name === 'string' ? raw.name : null,
    req_gpu: text(raw.req_gpu),
    req_cpu: text(raw.req_cpu),
    error: raw.error === 'net' ? 'net' : null,
  };
}

export function readUpdate(raw: Json): UpdateInfo {
  return {
    current: text(raw.current),
    latest: text(raw.latest),
    configured: raw.configured === true,
    available: raw.available === true,
    notes: text(raw.notes),
    url: text(raw.url),
    size: count(raw.size),
    sha256: text(raw.sha256),
    can_install: raw.can_install === true,
    error: text(raw.error),
  };
}

function readDownload(raw: Json): DownloadState {
  const s = raw.state;
  return {
    state: s === 'downloading' || s === 'installing' || s === 'error' ? s : 'idle',
    progress: count(raw.progress),
    error: text(raw.error),
  };
}

export function webRoutes(t: Transport) {
  return {
    // At most 24 games; the program answers [] below two characters.
    async storeSearch(query: string): Promise<StoreGame[]> {
      return list(await t.getList(`/api/search?q=${encodeURIComponent(query)}`), readStoreGame);
    },
    async estimate(id: number): Promise<StoreEstimate> {
      return readEstimate(await t.lenient('GET', `/api/estimate/${id}`));
    },
    async news(force = false): Promise<NewsItem[]> {
      return list(await t.getList(force ? '/api/news?force=1' : '/api/news'), readNews);
    },
    // The program opens only links of its last news gathering.
    async openNews(url: string): Promise<boolean> {
      return (await t.lenient('POST', '/api/open_news', { url })).ok === true;
    },
    async update(force = false): Promise<UpdateInfo> {
      return readUpdate(await t.lenient('GET', force ? '/api/update?force=1' : '/api/update'));
    },
    async updateStatus(): Promise<DownloadState> {
      return readDownload(await t.get('/api/update/status'));
    },
    async updateInstall(): Promise<boolean> {
      return (await t.lenient('POST', '/api/update/install')).ok === true;
    },
  };
}

export type WebRoutes = ReturnType<typeof webRoutes>;
