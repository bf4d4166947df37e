// Reads the figures window-input.sh kept for one program ("<name> <value>" a line, in the order
// measured) and prints each figure's median, minimum and maximum, the typing fields' ratios to
// either plain page of the same round, load and emptying, M's week switch beside its floor (idle
// and loaded), each field's processor time typing again over its first typing's, and the lines about
// saves under load as they stand.
import { readFileSync } from "node:fs";

const lines = readFileSync(process.argv[2], "utf8").trim().split("\n");
const figures = new Map();
for (const line of lines) {
  const [name, value] = line.split(" ");
  if (name === "saved-whole") {
    console.log(`  ${line}`);
    continue;
  }
  if (!figures.has(name)) figures.set(name, []);
  figures.get(name).push(Number(value));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const row = (name, values, digits = 0) =>
  `  ${name.padEnd(26)} median ${median(values).toFixed(digits)}  min ${Math.min(...values).toFixed(digits)}  ` +
  `max ${Math.max(...values).toFixed(digits)}  (n ${values.length})`;

for (const [name, values] of figures) console.log(row(name, values));
// Each typing's figures beside either plain page's of the same round, load and emptying.
for (const load of ["", "-loaded"]) {
  for (const again of ["", "-again"]) {
    for (const plainPage of ["plain", "plain-program"]) {
      const plain = figures.get(`${plainPage}${again}${load}`) ?? [];
      for (const field of ["settings", "employees", "notes"]) {
        const values = figures.get(`${field}${again}${load}`) ?? [];
        const ratios = values.map((value, round) => value / plain[round]).filter(Number.isFinite);
        if (ratios.length > 0) console.log(row(`${field}${again}${load} / ${plainPage}${again}${load}`, ratios, 2));
      }
    }
  }
}
// What typing again costs beside the first typing: the processor time of the same round's pair.
// Other load on the machine moves it far less than the lag, so it shows whether emptying a field
// left work behind.
for (const load of ["", "-loaded"]) {
  for (const field of ["plain", "plain-program", "settings", "employees", "notes"]) {
    const first = figures.get(`${field}${load}-cpu`) ?? [];
    const again = figures.get(`${field}-again${load}-cpu`) ?? [];
    const ratios = again.map((value, round) => value / first[round]).filter(Number.isFinite);
    if (ratios.length > 0) console.log(row(`${field}-again${load}-cpu / ${field}${load}-cpu`, ratios, 2));
  }
}
for (const load of ["", "-loaded"]) {
  const switches = figures.get(`switch-M${load}`) ?? [];
  const floor = figures.get(`switch-M-floor${load}`) ?? [];
  if (switches.length > 0 && floor.length > 0) {
    const name = `switch-M${load} / switch-M-floor${load}`;
    console.log(`  ${name.padEnd(44)} ${(median(switches) / median(floor)).toFixed(2)} (medians)`);
  }
}
