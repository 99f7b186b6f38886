import { defineConfig } from "vitest/config";
import { resolve } from "node:path";

// The page is built into the folder the C++ build embeds in the executable.
export default defineConfig({
  root: resolve(__dirname, "shell/page"),
  base: "/",
  publicDir: false,
  esbuild: { jsx: "automatic" },
  build: {
    outDir: process.env.PAGE_OUT_DIR ?? resolve(__dirname, "build/page-dist"),
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
  },
  test: {
    root: __dirname,
    environment: "jsdom",
    include: ["shell/**/*.test.{ts,tsx}", "school/**/*.test.{ts,tsx}"],
    setupFiles: [resolve(__dirname, "shell/kit/test-setup.ts")],
    css: false,
    // Typing through user-event is slow on a loaded two-core machine; a test that runs out of time
    // leaves its keystrokes to the next one, so give each test ample room.
    testTimeout: 30000,
  },
});
