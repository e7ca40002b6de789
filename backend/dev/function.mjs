// Loads the ai-chat function's handler module (TypeScript, written for the service's Deno
// runtime) into Node: esbuild strips the types; the module has no imports of its own.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { transformSync } from 'esbuild';

const HANDLER = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'supabase', 'functions', 'ai-chat', 'handler.ts');

let loaded = null;
export function loadAiChat() {
  if (!loaded) {
    const { code } = transformSync(fs.readFileSync(HANDLER, 'utf8'), {
      loader: 'ts', format: 'esm', target: 'node20', sourcefile: HANDLER,
    });
    loaded = import(`data:text/javascript;base64,${Buffer.from(code).toString('base64')}`);
  }
  return loaded;
}
