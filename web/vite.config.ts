import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

const fontFolder = fileURLToPath(new URL("./node_modules/@expo-google-fonts/noto-sans/400Regular", import.meta.url));
// The contract test reads the native side's sources as text; the test run alone may reach them.
const testedFolders = [fileURLToPath(new URL(".", import.meta.url)), fileURLToPath(new URL("../src", import.meta.url))];

export default defineConfig({
  plugins: [react()],
  resolve: {
    // The stylesheet names the font through this alias, so Vite copies it into the build with a content hash.
    alias: { "@noto-sans": fontFolder },
  },
  server: { port: 1420, strictPort: true, fs: process.env.VITEST ? { allow: testedFolders } : {} },
  build: {
    outDir: "dist",
    // The language level the page is written for, left as it is: nothing is rewritten for browsers
    // older than the web views of 2023.
    target: ["chrome111", "edge111", "firefox114", "safari16.4", "ios16.4"],
    emptyOutDir: true,
    // Anything inlined as a data: URL would be a script or font that the page's policy refuses.
    assetsInlineLimit: 0,
    sourcemap: false,
    // The page is one script: the module preload polyfill would be the build tool's own code in the
    // program, for a feature the web view has anyway.
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        assetFileNames: (asset) => {
          const name = asset.names?.[0] ?? asset.name ?? "";
          if (name.startsWith("NotoSans_400Regular")) return "assets/NotoSans-Regular-[hash][extname]";
          return "assets/[name]-[hash][extname]";
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
    // Whole-frame tests render every screen; on a busy machine they outlast the default 5 s.
    testTimeout: 30_000,
  },
});
