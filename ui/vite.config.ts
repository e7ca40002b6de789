import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The running program listens here; dev mode borrows its API and its token.
const PROGRAM = 'http://127.0.0.1:47823';

// In dev the page comes from Vite, not from the program, so no token meta is
// inserted. Copy the one the program put into its own index.html, so POSTs
// are accepted while developing against a running Vorlix.
function borrowTokenInDev(): Plugin {
  return {
    name: 'vorlix-dev-token',
    apply: 'serve',
    async transformIndexHtml(html) {
      try {
        const page = await (await fetch(PROGRAM + '/')).text();
        const meta = page.match(/<meta name="vorlix-token"[^>]*>/);
        return meta ? html.replace('</head>', meta[0] + '</head>') : html;
      } catch {
        return html;
      }
    },
  };
}

export default defineConfig({
  // Relative asset paths keep the built page working wherever the program
  // mounts its web folder.
  base: './',
  plugins: [borrowTokenInDev()],
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
  },
  server: {
    proxy: {
      // changeOrigin makes the Host header the program's own, which its
      // host check expects.
      '/api': { target: PROGRAM, changeOrigin: true },
      '/img': { target: PROGRAM, changeOrigin: true },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    // A guard against hangs, not a speed target: a loaded 2-core machine runs these slowly.
    testTimeout: 20000,
    // One DOM environment per worker, not per file: setting up happy-dom for each of the
    // files was three quarters of the run on a two-core machine. Every test cleans up what
    // it renders and mocks, so the files do not see each other's leftovers.
    pool: 'threads',
    isolate: false,
    // Vitest blanks CSS by default; the contrast test reads the tokens file.
    css: { include: [/tokens\.css/] },
  },
});
