// The built page in Debian's Chromium, driven by playwright-core: served with the program's
// content security policy, its `dispatch` forwarded to a real quorvale-dispatch process on a
// temporary data folder (through an exposed binding, as the desktop shell's bridge would).
//
// Needs: QV_DISPATCH_BINARY (the built driver) and QV_WEB_DIST (the page build); ctest sets both.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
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
const screenshots = join(dirname(dispatchBinary), "e2e-browser");

// The one policy text, read from where the program defines it.
const policy = readFileSync(join(repo, "src/shell/app_config.h"), "utf8").match(/kContentSecurityPolicy = "(.*)";/)[1];

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".ttf": "font/ttf",
  ".jpg": "image/jpeg",
};

// A page of our own under the same policy, to see what the policy lets through.
const probeFiles = {
  "/policy-probe.html": `<!doctype html><html lang="en"><head><meta charset="UTF-8">
<script src="/policy-probe.js"></script></head><body>
<script>window.inlineScriptRan = true;</script>
<img id="data-image" alt="" src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==">
<img id="other-origin-image" alt="" src="http://127.0.0.1:9/logo.png">
<div id="styled" style="color: rgb(1, 2, 3)">styled</div>
</body></html>`,
  "/policy-probe.js": `window.violations = [];
document.addEventListener("securitypolicyviolation", (event) => window.violations.push(event.effectiveDirective));
try { eval("1"); window.evalRan = true; } catch { window.evalRan = false; }
window.fetchOutcome = fetch("/index.html").then(() => "loaded", () => "refused");`,
};

function startServer() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    const file = path === "/" ? "/index.html" : path;
    let body = probeFiles[file];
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

// quorvale-dispatch answers one line per request, in order.
function startDispatcher(dataFolder) {
  const child = spawn(dispatchBinary, [], {
    env: { ...process.env, LOCALAPPDATA: dataFolder },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const waiting = [];
  const requests = [];
  createInterface({ input: child.stdout }).on("line", (line) => waiting.shift()?.(line));
  return {
    requests,
    // `requests` lists what the page sent; a test's own look at the workspace is not recorded.
    call(args, fromPage = true) {
      if (fromPage) requests.push(args?.request);
      return new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write(JSON.stringify({ request: args?.request, dialog: null }) + "\n");
      });
    },
    stop() {
      child.stdin.end();
      return new Promise((resolve) => child.on("exit", resolve));
    },
  };
}

describe("the page in Chromium", () => {
  let temporary, server, base, dispatcher, context;

  before(async () => {
    temporary = mkdtempSync(join(tmpdir(), "qv-browser-"));
    server = await startServer();
    base = `http://127.0.0.1:${server.address().port}`;
    dispatcher = startDispatcher(join(temporary, "data"));
    context = await chromium.launchPersistentContext(join(temporary, "profile"), {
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
  });

  // Later tests start from a workspace of their own: a new driver on a new data folder.
  let workspaces = 0;
  async function freshWorkspace() {
    await dispatcher.stop();
    dispatcher = startDispatcher(join(temporary, `data-${++workspaces}`));
  }

  // A page at the window's size whose script errors and policy violations are collected.
  async function openPage() {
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
  }

  const native = async (op, payload = {}) => JSON.parse(await dispatcher.call({ request: { op, payload } }, false));

  after(async () => {
    await context?.close();
    await dispatcher?.stop();
    server?.close();
    rmSync(temporary, { recursive: true, force: true });
  });

  it("loads the built page under the policy and answers its first dispatch from quorvale-dispatch", async () => {
    const page = await context.newPage();
    const failures = [];
    const responses = [];
    // Chromium asks for a favicon of its own accord; the page has none.
    const ownRequest = (url) => new URL(url).pathname !== "/favicon.ico";
    page.on("console", (message) => {
      if (message.type() === "error" && ownRequest(message.location().url || base)) failures.push(message.text());
    });
    page.on("pageerror", (error) => failures.push(error.message));
    page.on("response", (response) => {
      if (ownRequest(response.url())) responses.push(`${response.status()} ${new URL(response.url()).pathname}`);
    });

    const response = await page.goto(`${base}/`);
    assert.equal(response.headers()["content-security-policy"], policy);
    await page.waitForFunction(() => document.getElementById("root")?.childElementCount > 0);
    await page.waitForLoadState("networkidle");
    await page.waitForFunction(() => document.fonts.status === "loaded");

    assert.equal(dispatcher.requests.length >= 1, true, "the page sent no dispatch");
    const first = dispatcher.requests[0];
    assert.equal(first.op, "load");
    assert.match(first.payload.week, /^\d{4}-\d{2}-\d{2}$/);

    const facts = await page.evaluate(() => ({
      title: document.title,
      fonts: Array.from(document.fonts).map((face) => `${face.family.replaceAll('"', "")}:${face.status}`),
      images: Array.from(document.images).map((image) => image.naturalWidth),
      text: document.body.innerText,
    }));
    assert.equal(facts.title, "Quorvale Schedule");
    assert.deepEqual(facts.fonts, ["Quorvale Noto Sans:loaded"]);
    assert.ok(facts.images.length > 0 && facts.images.every((width) => width > 0), `images ${facts.images}`);
    assert.ok(facts.text.trim().length > 0);
    assert.deepEqual(failures, []);
    assert.ok(responses.every((line) => line.startsWith("200 ")), responses.join(", "));
    await page.close();
  });

  it("refuses inline scripts, evaluation, other origins and web requests; shows data: images and inline styles", async () => {
    const page = await context.newPage();
    const response = await page.goto(`${base}/policy-probe.html`);
    assert.equal(response.headers()["content-security-policy"], policy);
    await page.waitForLoadState("load");
    const facts = await page.evaluate(async () => ({
      inlineScriptRan: window.inlineScriptRan === true,
      evalRan: window.evalRan,
      fetchOutcome: await window.fetchOutcome,
      dataImageWidth: document.getElementById("data-image").naturalWidth,
      otherOriginImageWidth: document.getElementById("other-origin-image").naturalWidth,
      styledColour: getComputedStyle(document.getElementById("styled")).color,
      violations: window.violations,
    }));
    assert.equal(facts.inlineScriptRan, false);
    assert.equal(facts.evalRan, false);
    assert.equal(facts.fetchOutcome, "refused");
    assert.equal(facts.dataImageWidth, 1);
    assert.equal(facts.otherOriginImageWidth, 0);
    assert.equal(facts.styledColour, "rgb(1, 2, 3)");
    for (const directive of ["script-src-elem", "script-src", "img-src", "connect-src"]) {
      assert.ok(facts.violations.includes(directive), `no ${directive} violation in ${facts.violations}`);
    }
    await page.close();
  });

  it("sets up a fresh workspace: refusals in the error banner, then the settings stored and the zone shown", async () => {
    await freshWorkspace();
    mkdirSync(screenshots, { recursive: true });
    const { page, failures } = await openPage();
    const text = (selector) => page.locator(selector).innerText();

    await page.getByRole("heading", { name: "Set up your company" }).waitFor();
    assert.equal(await text(".page-header .badge"), "Setup required");
    assert.equal(await text(".sidebar-workspace strong"), "Local workspace");
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(screenshots, "onboarding.png") });

    // A name of spaces passes the browser's required check; the native side refuses it.
    await page.getByRole("textbox", { name: "Company name" }).fill("   ");
    await page.getByRole("button", { name: "Create local workspace" }).click();
    const banner = page.getByRole("alert");
    await banner.waitFor();
    assert.equal(await banner.locator("span").innerText(), "Company name is required");
    await page.screenshot({ path: join(screenshots, "onboarding-refused.png") });
    await page.getByRole("button", { name: "Dismiss error" }).click();
    await banner.waitFor({ state: "detached" });
    assert.equal((await native("load", { week: "2024-06-10" })).ok.settings, null);

    await page.getByRole("textbox", { name: "Company name" }).fill("Harbour Bistro");
    await page.getByRole("searchbox", { name: "Search timezones" }).fill("new york");
    await page.getByRole("combobox", { name: "Workplace timezone" }).selectOption("America/New_York");
    await page.getByRole("combobox", { name: "Week starts on" }).selectOption("6");
    await page.getByRole("combobox", { name: "Time format" }).selectOption("24h");
    await page.getByRole("button", { name: "Create local workspace" }).click();
    await page.getByText("Workspace created. Add your employees to start scheduling.").waitFor();

    assert.equal(await text(".page-header .badge"), "America/New_York");
    assert.equal(await text(".sidebar-workspace strong"), "Harbour Bistro");
    assert.equal(await page.locator(".eyebrow").textContent(), "Harbour Bistro");
    assert.equal(await text(".page-header h1"), "Week schedule");
    assert.deepEqual((await native("load", { week: "2024-06-10" })).ok.settings, {
      name: "Harbour Bistro",
      timeFormat: "24h",
      timezone: "America/New_York",
      weekStart: 6,
    });
    // The week shown now starts on the configured Sunday.
    const lastWeek = dispatcher.requests.filter((request) => request.op === "load").at(-1).payload.week;
    assert.equal(new Date(`${lastWeek}T12:00:00Z`).getUTCDay(), 0, `week ${lastWeek}`);
    assert.equal(await page.locator(".workspace-fieldset").count(), 1);
    await page.screenshot({ path: join(screenshots, "schedule-empty.png") });

    // A new start goes straight to the workspace.
    await page.reload();
    await page.locator(".workspace-fieldset").waitFor({ state: "attached" });
    assert.equal(await page.getByRole("heading", { name: "Set up your company" }).count(), 0);
    assert.deepEqual(failures, []);
    await page.close();
  });
});
