// The built page in Debian's Chromium, driven by playwright-core: served with the program's content
// security policy, its `dispatch` forwarded to a real quorvale-dispatch process on a temporary data
// folder (through an exposed binding, as the desktop shell's bridge would).
//
// Needs: QV_DISPATCH_BINARY (the built driver) and QV_WEB_DIST (the page build); ctest sets both.

import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, extname, normalize } from "node:path";

const repo = new URL("../../", import.meta.url).pathname;
const { chromium } = createRequire(join(repo, "web/package.json"))("playwright-core");
const dist = process.env.QV_WEB_DIST ?? join(repo, "web/dist");
const dispatchBinary = process.env.QV_DISPATCH_BINARY ?? join(repo, "build/quorvale-dispatch");
// Screenshots are kept beside the build that made the driver, for a person to look at.
export const screenshots = join(dirname(dispatchBinary), "e2e-browser");

// The one policy text, read from where the program defines it.
export const policy = readFileSync(join(repo, "src/shell/app_config.h"), "utf8").match(
  /kContentSecurityPolicy = "(.*)";/,
)[1];

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".ttf": "font/ttf",
  ".jpg": "image/jpeg",
};

function startServer(extraFiles) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    const file = path === "/" ? "/index.html" : path;
    let body = extraFiles[file];
    if (body === undefined) {
      const onDisk = normalize(join(dist, file));
      if (onDisk.startsWith(dist) && existsSync(onDisk) && !file.endsWith("/")) body = readFileSync(onDisk);
    }
    const headers = { "Content-Security-Policy": policy };
    if (body === undefined) {
      response.writeHead(404, { ...headers, "Content-Type": "text/plain; charset=utf-8" });
      response.end("Not found");
      return;
    }
    response.writeHead(200, { ...headers, "Content-Type": types[extname(file)] ?? "application/octet-stream" });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// quorvale-dispatch answers one line per request, in order. `dialog` is what the native file dialog
// answers to the requests that open one (null: the user cancels).
function startDispatcher(dataFolder) {
  const child = spawn(dispatchBinary, [], {
    env: { ...process.env, LOCALAPPDATA: dataFolder },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const waiting = [];
  const dispatcher = {
    requests: [],
    dialog: null,
    // `requests` lists what the page sent; a test's own look at the workspace is not recorded.
    call(args, fromPage = true) {
      if (fromPage) dispatcher.requests.push(args?.request);
      return new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write(JSON.stringify({ request: args?.request, dialog: dispatcher.dialog }) + "\n");
      });
    },
    stop() {
      child.stdin.end();
      return new Promise((resolve) => child.on("exit", resolve));
    },
  };
  createInterface({ input: child.stdout }).on("line", (line) => waiting.shift()?.(line));
  return dispatcher;
}

// One Chromium, one page server and one driver; `freshWorkspace` swaps the driver for one on a new
// data folder. `extraFiles` are served beside the page (path → body).
export async function startHarness(extraFiles = {}) {
  const temporary = mkdtempSync(join(tmpdir(), "qv-browser-"));
  const server = await startServer(extraFiles);
  const base = `http://127.0.0.1:${server.address().port}`;
  let dispatcher = startDispatcher(join(temporary, "data"));
  const context = await chromium.launchPersistentContext(join(temporary, "profile"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  // The desktop shell's bridge, with the native side behind an exposed binding.
  await context.exposeBinding("__quorvaleNative", async (_source, text) => {
    const { command, args } = JSON.parse(text);
    if (command !== "dispatch") return JSON.stringify({ error: `Unknown command: ${command}` });
    return dispatcher.call(args);
  });
  await context.addInitScript(() => {
    window.__QUORVALE_SHELL__ = Object.freeze({
      invoke: (command, args) =>
        window.__quorvaleNative(JSON.stringify({ command, args })).then((text) => {
          const reply = JSON.parse(text);
          if ("error" in reply) throw reply.error;
          return reply.ok;
        }),
    });
  });

  let workspaces = 0;
  return {
    base,
    context,
    temporary,
    get dispatcher() {
      return dispatcher;
    },
    // Later tests start from a workspace of their own: a new driver on a new data folder.
    async freshWorkspace() {
      await dispatcher.stop();
      dispatcher = startDispatcher(join(temporary, `data-${++workspaces}`));
    },
    // A page at the window's size whose script errors and policy violations are collected.
    async openPage() {
      mkdirSync(screenshots, { recursive: true });
      const page = await context.newPage();
      await page.setViewportSize({ width: 1440, height: 900 });
      const failures = [];
      page.on("pageerror", (error) => failures.push(error.message));
      page.on("console", (message) => {
        if (message.type() === "error" && new URL(message.location().url || base).pathname !== "/favicon.ico") {
          failures.push(message.text());
        }
      });
      await page.goto(`${base}/`);
      return { page, failures };
    },
    // The test's own look at (or change of) the workspace, not recorded among the page's requests.
    native: async (op, payload = {}) => JSON.parse(await dispatcher.call({ request: { op, payload } }, false)),
    async stop() {
      await context?.close();
      await dispatcher?.stop();
      server?.close();
      rmSync(temporary, { recursive: true, force: true });
    },
  };
}
