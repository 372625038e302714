import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The bootstrap loads these two itself; the links let the engine fetch them early.
function preloadMain(): Plugin {
  return {
    name: "tarnix-preload-main",
    apply: "build",
    transformIndexHtml: () => [
      { tag: "link", attrs: { rel: "preload", as: "style", href: "./assets/main.css" }, injectTo: "head" },
      { tag: "link", attrs: { rel: "modulepreload", href: "./assets/main.js" }, injectTo: "head" },
    ],
  };
}

// Fixed file names: the native build embeds dist/ as it is, and the page
// refers to its files by relative paths under the program's own scheme.
// Two scripts: the bootstrap (with the bridge client it installs) and the main script.
export default defineConfig({
  base: "./",
  plugins: [react(), tailwindcss(), preloadMain()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    modulePreload: false,
    assetsInlineLimit: 0,
    rolldownOptions: {
      input: { index: here("index.html"), main: here("src/main.tsx") },
      output: {
        entryFileNames: (chunk) => (chunk.name === "main" ? "assets/main.js" : "assets/bootstrap.js"),
        chunkFileNames: "assets/[name].js",
        assetFileNames: "assets/[name][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/setup.ts"],
    restoreMocks: true,
  },
});
