// Reads what window-startup.sh kept of each launch: prints one launch (run <folder>) or the medians
// of several (medians <folder>...). Times are milliseconds from the launch, memory MiB.
import { readFileSync } from "node:fs";

const [mode, ...folders] = process.argv.slice(2);

function launch(folder) {
  const measured = JSON.parse(readFileSync(`${folder}/measured.json`, "utf8"));
  const report = JSON.parse(readFileSync(`${folder}/report.json`, "utf8"));
  const startMs = measured.start / 1e6;
  const since = (ms) => (ms > 0 ? Math.round(ms - startMs) : null);
  const screen = readFileSync(`${folder}/screen`, "utf8").trim().split("\n").map((line) => line.split(" ").map(Number))
    .filter(([ms]) => ms > startMs);
  const row = {};
  for (const { step, realtimeNs } of report.steps ?? []) row[step] = since(realtimeNs / 1e6);
  const timing = report.page?.timing ?? {};
  row["first-contentful-paint"] = since(timing.paints?.find((paint) => paint.name === "first-contentful-paint")?.ms ?? 0);
  row["answer-painted"] = since(timing.answerPaintedMs ?? 0);
  row["screen-changed"] = since(screen.find(([, colours]) => colours > 1)?.[0] ?? 0);
  row["screen-content"] = since(screen.find(([, colours]) => colours >= 100)?.[0] ?? 0);
  const cpu = (ticks) => Math.round((ticks * 1000) / measured.tick);
  row["cpu-main-ms"] = cpu(measured.cpuMain);
  row["cpu-all-ms"] = cpu(measured.cpuAll);
  row["rss-MiB"] = Math.round(measured.rss / 1024);
  row["heap-MiB"] = Math.round(measured.heap / 1024);
  row["web-rss-MiB"] = Math.round(measured.webRss / 1024);
  return row;
}

const show = (row) => Object.entries(row).map(([name, value]) => `${name} ${value ?? "-"}`).join(", ");

if (mode === "run") {
  console.log(show(launch(folders[0])));
} else {
  const rows = folders.map(launch);
  const median = (values) => {
    const known = values.filter((value) => value !== null).sort((a, b) => a - b);
    return known.length === 0 ? null : known[Math.floor((known.length - 1) / 2)];
  };
  console.log(`medians of ${rows.length} launches:`);
  for (const name of Object.keys(rows[0])) console.log(`  ${name.padEnd(24)} ${median(rows.map((row) => row[name])) ?? "-"}`);
}
