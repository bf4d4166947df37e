// Checks what the program's test report says about its window and page (see window-smoke.sh).
import { readFileSync } from "node:fs";

const report = JSON.parse(readFileSync(process.argv[2], "utf8"));
const page = report.page ?? {};
const problems = [];
const expect = (ok, what) => ok || problems.push(what);

expect(report.window?.title === "Quorvale Schedule", `window title ${report.window?.title}`);
expect(report.window?.width === 1440 && report.window?.height === 900, `window size ${report.window?.width}x${report.window?.height}`);
expect(report.window?.minWidth === 1024 && report.window?.minHeight === 680, "minimum size");
expect(page.href === "app://localhost/index.html", `page address ${page.href}`);
expect(page.title === "Quorvale Schedule", `page title ${page.title}`);
expect(page.rootChildren > 0, "nothing rendered into #root");
expect(page.stylesheets >= 1, "no stylesheet applied");
expect(Array.isArray(page.fonts) && page.fonts.includes("Quorvale Noto Sans:loaded"), `fonts ${JSON.stringify(page.fonts)}`);
expect(Array.isArray(page.images) && page.images.length > 0 && page.images.every((size) => !size.startsWith("0x")),
  `images ${JSON.stringify(page.images)}`);
expect(Array.isArray(page.violations) && page.violations.length === 0, `policy violations ${JSON.stringify(page.violations)}`);
expect(page.replies >= 1, "the first dispatch was never answered");
let first = null;
try { first = JSON.parse(page.firstReply); } catch {}
expect(first !== null && ("ok" in first || typeof first.error === "string"), `first reply ${page.firstReply}`);
expect(report.firstReplyRealtimeNs > 0, "the native side never delivered a reply");
expect(report.pageWorld?.invoke === "function", "the page has no bridge");
expect(report.pageWorld?.messageHandler === "undefined", "the page's own world can reach the native message handler");
expect(report.pageWorld?.evalRefused === true, "the page could evaluate script text");
expect(report.pageWorld?.fetchRefused === true, "the page could make a web request");

if (problems.length > 0) {
  console.error(JSON.stringify(report, null, 2));
  for (const problem of problems) console.error(`window report: ${problem}`);
  process.exit(1);
}
console.log(`window-smoke: page loaded, first dispatch answered: ${String(page.firstReply).slice(0, 120)}…`);
