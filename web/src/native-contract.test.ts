import { describe, expect, it } from "vitest";
import { payloadKeys } from "./operations";

// The native side as its sources stand: the operation table and every text literal of the code that
// reads payloads. A renamed operation or payload key on either side fails here, not only when a
// browser flow happens to send it.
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

function nativeOperationNames(): string[] {
  const [table] = Object.values(operationTable);
  const entries = table.slice(table.indexOf("kOperations"));
  return [...entries.matchAll(/\{"([a-z_]+)",/g)].map((match) => match[1]).sort();
}

function nativeTextLiterals(): Set<string> {
  const literals = new Set<string>();
  for (const text of Object.values(nativeSources)) {
    for (const match of text.matchAll(/"([A-Za-z]+)"/g)) literals.add(match[1]);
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
    const literals = nativeTextLiterals();
    const unread = Object.entries(payloadKeys).flatMap(([op, keys]) =>
      keys.filter((key) => !literals.has(key)).map((key) => `${op}.${key}`),
    );
    expect(unread).toEqual([]);
  });
});
