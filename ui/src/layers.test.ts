// The front-end's layers, top to bottom: app → screens → games, pc → state →
// api, design. A layer imports only the layers below it, and one screen never
// imports another screen's folder; this test reads every source file and
// lists each import that breaks that.
import { describe, expect, it } from 'vitest';

// A file's layer is its first folder under src/; the files beside main.tsx are
// "main". screens/index.ts (the list) is "screens", each screen's folder is a
// "screen" of its own. A file may always import its own layer (for a screen:
// its own folder).
const MAY_IMPORT: Record<string, readonly string[]> = {
  main: ['app', 'api'],
  // Never a screen's folder: each screen is its own chunk, loaded from the list.
  app: ['screens', 'games', 'pc', 'state', 'api', 'design'],
  screens: ['screen', 'design'],
  screen: ['games', 'pc', 'state', 'api', 'design'],
  games: ['state', 'api', 'design'],
  pc: ['state', 'api', 'design'],
  state: ['api', 'design'],
  // The API client and the design system know nothing of each other.
  api: [],
  design: [],
  testing: ['api', 'design'],
};

// Nothing imports a test, so a test can close no circle and lands in no chunk:
// it may also use the test helpers, the shell (a screen's test mounts the
// elevation dialog beside the screen) and the list of screens. It still may
// not reach into another screen's folder.
const TESTS_MAY_ALSO: readonly string[] = ['testing', 'app', 'screens'];

const SOURCES = import.meta.glob<string>(['./**/*.{ts,tsx}', '!./layers.test.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

const STATIC = /^\s*(?:import|export)\b[^;'"]*?\bfrom\s*(['"])([^'"]+)\1/gm;
const BARE = /^\s*import\s*(['"])([^'"]+)\1/gm;
const DYNAMIC = /\bimport\(\s*(['"])([^'"]+)\1\s*\)/g;

// Every module a source names, in the order of the three forms.
function specifiers(text: string): string[] {
  const code = text
    .split('\n')
    .filter((line) => !/^\s*(\/\/|\/\*|\*)/.test(line))
    .join('\n');
  return [STATIC, BARE, DYNAMIC].flatMap((form) => [...code.matchAll(form)].map((m) => m[2]!));
}

// "screens/home/HomeScreen" from "screens/home" and "./HomeScreen"; null
// when the path leaves src/.
function resolve(dir: string, spec: string): string | null {
  const parts = dir ? dir.split('/') : [];
  for (const part of spec.split('/')) {
    if (part === '..') {
      if (parts.length === 0) return null;
      parts.pop();
    } else if (part !== '.') parts.push(part);
  }
  return parts.join('/');
}

interface Place {
  layer: string;
  screen?: string;
}

function placeOf(path: string): Place {
  const [top = '', second, third] = path.split('/');
  if (second === undefined) return top in MAY_IMPORT ? { layer: top } : { layer: 'main' };
  if (top !== 'screens') return { layer: top };
  if (third === undefined && /^index(\.tsx?)?$/.test(second)) return { layer: 'screens' };
  return { layer: 'screen', screen: second };
}

function describePlace(place: Place): string {
  return place.screen ? `screen ${place.screen}` : place.layer;
}

// Why `file` may not import `spec`, or null when it may.
function refusal(file: string, spec: string): string | null {
  if (!spec.startsWith('.')) return null;
  const from = placeOf(file);
  const target = resolve(file.split('/').slice(0, -1).join('/'), spec);
  if (target === null) return `${file} imports ${spec}, outside src/`;
  const to = placeOf(target);
  const allowed = MAY_IMPORT[from.layer];
  if (!allowed) return `${file} is in no layer: give its folder a line in MAY_IMPORT`;
  if (from.layer === to.layer && from.screen === to.screen) return null;
  if (allowed.includes(to.layer) || (/\.test\.tsx?$/.test(file) && TESTS_MAY_ALSO.includes(to.layer))) return null;
  return `${file} imports ${spec} (${describePlace(from)} → ${describePlace(to)})`;
}

describe('layers', () => {
  it('every import goes down a layer or stays in its own folder', () => {
    const files = Object.keys(SOURCES).map((key) => key.slice('./'.length));
    expect(files.length).toBeGreaterThan(100);
    const refused = files.flatMap((file) =>
      specifiers(SOURCES[`./${file}`]!).flatMap((spec) => refusal(file, spec) ?? []),
    );
    expect(refused).toEqual([]);
  });

  it('reads every form of import and skips comments', () => {
    const text = [
      "import a from './a';",
      "import type { B } from '../b';",
      'import {',
      '  c,',
      '  type C,',
      "} from '../../c';",
      "export { d } from './d';",
      "export * from './e';",
      "import './f.css';",
      "const g = () => import('./g');",
      "// import h from './h';",
      " * and import('./i') in a block comment",
      "const words = 'comes from far';",
    ].join('\n');
    expect(specifiers(text)).toEqual(['./a', '../b', '../../c', './d', './e', './f.css', './g']);
  });

  it.each([
    ['screens/home/HomeScreen.tsx', '../bench/BenchScreen', false],
    ['screens/home/HomeScreen.tsx', './ChangesCard', true],
    ['screens/home/HomeScreen.tsx', '../../app/ElevationDialog', false],
    ['screens/home/HomeScreen.tsx', '../index', false],
    ['screens/home/HomeScreen.test.tsx', '../../app/ElevationDialog', true],
    ['screens/home/HomeScreen.test.tsx', '../index', true],
    ['screens/home/HomeScreen.test.tsx', '../tweaks/TweaksScreen', false],
    ['screens/index.ts', './home/HomeScreen', true],
    ['app/App.tsx', '../screens/home/HomeScreen', false],
    ['state/jobs.ts', '../games/catalog', false],
    ['games/catalog.ts', '../pc/ladder', false],
    ['api/bench.test.ts', '../screens/bench/score', false],
    ['design/chart.ts', '../api', false],
    ['api/index.ts', '../design', false],
    ['state/jobs.ts', '../testing/program', false],
    ['wip/x.ts', '../api', false],
    ['state/jobs.ts', '../../package.json', false],
    ['screens/pc/PcScreen.tsx', 'uplot', true],
  ])('%s importing %s: %s', (file, spec, ok) => {
    expect(refusal(file, spec) === null).toBe(ok);
  });
});
