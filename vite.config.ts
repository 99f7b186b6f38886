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
  },
});
