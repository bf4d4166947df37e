import { describe, expect, it } from "vitest";
import { payloadKeys } from "./operations";

// The native side as its sources stand: the operation table, and for each operation the text
// literals of the sources its handler reaches (the file defining it, and through its includes every
// header and that header's own source). A renamed operation or payload key on either side fails here,
// not only when a browser flow happens to send it; so does a key that only another handler reads.
const operationTable = import.meta.glob("../../src/lib/operation_table.cpp", {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;
const nativeSources = import.meta.glob(["../../src/**/*.{cpp,h}", "!../../src/shell/**", "!../../src/app/**"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

function tableEntries(): [string, string][] {
  const [table] = Object.values(operationTable);
  const entries = table.slice(table.indexOf("kOperations"));
  return [...entries.matchAll(/\{"([a-z_]+)", ([a-z_]+),/g)].map((match) => [match[1], match[2]]);
}

function nativeOperationNames(): string[] {
  return tableEntries()
    .map(([name]) => name)
    .sort();
}

// The source that defines `handler`, as its path under src/.
function definingSource(handler: string): string {
  const definition = new RegExp(`^[A-Za-z<>:]+ ${handler}\\((WorkspaceDb|sqlite::Connection|OperationContext)&`, "m");
  const found = Object.entries(nativeSources).filter(
    ([path, text]) => path.endsWith(".cpp") && definition.test(text),
  );
  expect(found.map(([path]) => path)).toHaveLength(1);
  return found[0][0].slice("../../src/".length);
}

// The text literals of `path` and of every source it reaches through its includes.
function reachedTextLiterals(path: string): Set<string> {
  const literals = new Set<string>();
  const seen = new Set<string>();
  const pending = [path];
  while (pending.length > 0) {
    const next = pending.pop()!;
    if (seen.has(next)) continue;
    seen.add(next);
    const text = nativeSources[`../../src/${next}`];
    if (text === undefined) continue;
    for (const match of text.matchAll(/"([A-Za-z]+)"/g)) literals.add(match[1]);
    for (const match of text.matchAll(/^#include "([^"]+)\.h"/gm)) pending.push(`${match[1]}.h`, `${match[1]}.cpp`);
  }
  return literals;
}

describe("the page's operations against the native side", () => {
  it("name exactly the operations of the native table", () => {
    const native = nativeOperationNames();
    expect(native.length).toBeGreaterThan(20);
    expect(Object.keys(payloadKeys).sort()).toEqual(native);
  });

  it("send only payload keys the native side reads", () => {
    const handlers = new Map(tableEntries());
    const unread = Object.entries(payloadKeys).flatMap(([op, keys]) => {
      const literals = reachedTextLiterals(definingSource(handlers.get(op)!));
      return keys.filter((key) => !literals.has(key)).map((key) => `${op}.${key}`);
    });
    expect(unread).toEqual([]);
  });
});
