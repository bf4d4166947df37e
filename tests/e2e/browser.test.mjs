// The built page in Debian's Chromium against a real quorvale-dispatch (see harness.mjs): the page
// loads under the program's policy, the policy refuses what it should, and a fresh workspace is set up.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { policy, screenshots, startHarness } from "./harness.mjs";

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
window.blockedUris = [];
document.addEventListener("securitypolicyviolation", (event) => {
  window.violations.push(event.effectiveDirective);
  window.blockedUris.push(event.blockedURI);
});
try { eval("1"); window.evalRan = true; } catch { window.evalRan = false; }
window.fetchOutcome = fetch("/index.html").then(() => "loaded", () => "refused");
// A local server, as the bridge's old network sources let a script reach one.
window.localServerOutcome = fetch("http://ipc.localhost/").then(() => "loaded", () => "refused");`,
};

describe("the page in Chromium", () => {
  let harness, base, context, dispatcher, freshWorkspace, openPage, native;

  before(async () => {
    harness = await startHarness(probeFiles);
    ({ base, context, openPage, native } = harness);
    dispatcher = harness.dispatcher;
    freshWorkspace = async () => {
      await harness.freshWorkspace();
      dispatcher = harness.dispatcher;
    };
  });

  after(async () => {
    await harness?.stop();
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
      localServerOutcome: await window.localServerOutcome,
      blockedUris: window.blockedUris,
      dataImageWidth: document.getElementById("data-image").naturalWidth,
      otherOriginImageWidth: document.getElementById("other-origin-image").naturalWidth,
      styledColour: getComputedStyle(document.getElementById("styled")).color,
      violations: window.violations,
    }));
    assert.equal(facts.inlineScriptRan, false);
    assert.equal(facts.evalRan, false);
    assert.equal(facts.fetchOutcome, "refused");
    assert.equal(facts.localServerOutcome, "refused");
    assert.ok(facts.blockedUris.some((uri) => uri.startsWith("http://ipc.localhost")), `${facts.blockedUris}`);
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
    const banner = page.getByRole("alert").locator("span");
    await banner.waitFor();
    assert.equal(await banner.innerText(), "Company name is required");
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
    assert.equal(await page.locator(".page-header .eyebrow").textContent(), "Harbour Bistro");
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
