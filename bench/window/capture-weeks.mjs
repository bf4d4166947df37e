// Saves the page window-input.sh times the week switch's floor with (quorvale-week-floor): the
// program's own markup of two adjacent weeks of a workspace, rendered by the built page in Chromium
// on that workspace, with the page's style sheet. The saved page's "Next week" swaps the week's
// screen for the "Loading workspace…" note, lets it be painted, then puts the other week there.
// usage: node capture-weeks.mjs <workspace folder (LOCALAPPDATA)> <weeks back> <out.html>
// Needs QV_DISPATCH_BINARY and QV_WEB_DIST, as the browser tests do.
import { cpSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startHarness } from "../../tests/e2e/harness.mjs";

const [workspace, back, out] = process.argv.slice(2);
const dist = process.env.QV_WEB_DIST;
const harness = await startHarness();
try {
  cpSync(workspace, join(harness.temporary, "data-1"), { recursive: true });
  await harness.freshWorkspace();
  const { page } = await harness.openPage();
  const screen = ".workspace-fieldset";
  const settled = async () => {
    await page.waitForSelector(screen);
    await page.waitForLoadState("networkidle");
  };
  await settled();
  for (let step = 0; step < Number(back); step++) {
    await page.getByRole("button", { name: "Previous week" }).click();
    await settled();
  }
  const weekScreen = () => page.$eval(screen, (element) => element.outerHTML);
  const first = await weekScreen();
  const frame = await page.$eval("#root", (element) => element.innerHTML);
  await page.getByRole("button", { name: "Next week" }).click();
  await page.waitForFunction((before) => document.querySelector(".workspace-fieldset")?.outerHTML !== before, first);
  await settled();
  const second = await weekScreen();
  // Asset addresses are made relative to the page build, where the saved page points its base.
  const local = (text) => text.replaceAll('"/assets/', '"assets/').replaceAll("url(/assets/", "url(assets/");
  const sheets = readdirSync(join(dist, "assets")).filter((name) => name.endsWith(".css"));
  const style = sheets.map((name) => readFileSync(join(dist, "assets", name), "utf8")).join("\n");
  const swap = `
const weeks = ${JSON.stringify([local(first), local(second)])};
const note = '<div class="empty">Loading workspace…</div>';
let shown = 0;
const put = (html) => {
  const template = document.createElement("template");
  template.innerHTML = html;
  document.querySelector(".content > .empty, .workspace-fieldset").replaceWith(template.content);
};
document.addEventListener("click", (event) => {
  if (!event.target.closest('[aria-label="Next week"]')) return;
  shown = 1 - shown;
  put(note);
  requestAnimationFrame(() => setTimeout(() => put(weeks[shown])));
});`;
  writeFileSync(
    out,
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><base href="file://${dist}/">` +
      `<title>Week floor</title><style>${local(style)}</style></head>` +
      `<body><div id="root">${local(frame)}</div><script>${swap}</script></body></html>`,
  );
} finally {
  await harness.stop();
}
