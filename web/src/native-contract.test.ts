import { describe, expect, it } from "vitest";
import { payloadKeys } from "./operations";

// The native side as its sources stand: the operation table, and for each operation the text
// literals its handler can read a payload key with: those of the file defining it, and those of the
// request readers it hands the payload to (a function elsewhere that takes it as JSON), followed
// from reader to reader. A renamed operation or payload key on either side fails here, not only when
// a browser flow happens to send it; so does a key that only another handler reads.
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

// The text from `open` (a "{") to its matching "}", passing over string and character literals.
function blockFrom(text: string, open: number): string {
  let depth = 0;
  for (let at = open; at < text.length; at++) {
    const char = text[at];
    if (char === '"' || char === "'") {
      for (at++; at < text.length && text[at] !== char; at++) if (text[at] === "\\") at++;
    } else if (char === "{") {
      depth++;
    } else if (char === "}" && --depth === 0) {
      return text.slice(open, at + 1);
    }
  }
  return text.slice(open);
}

// Splits at the commas outside brackets.
function splitArguments(list: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let at = 0; at < list.length; at++) {
    if ("(<[{".includes(list[at])) depth++;
    else if (")>]}".includes(list[at])) depth--;
    else if (list[at] === "," && depth === 0) {
      parts.push(list.slice(start, at).trim());
      start = at + 1;
    }
  }
  parts.push(list.slice(start).trim());
  return parts;
}

// A function that reads a request: its body, and the name of the JSON parameter at `index`.
interface Reader {
  body: string;
  parameter: string;
}

// The definitions of `name`, at namespace level in any source, whose parameter at `index` is JSON.
function readersOf(name: string, index: number): Reader[] {
  const definition = new RegExp(`^[A-Za-z][^;{}()\\n]*\\b${name}\\(([^()]*)\\)[^;{()]*\\{`, "gm");
  return Object.values(nativeSources).flatMap((text) =>
    [...text.matchAll(definition)].flatMap((match) => {
      const parameter = splitArguments(match[1])[index] ?? "";
      const named = parameter.match(/\bJson&?\s+(\w+)$/);
      if (!named) return [];
      return [{ body: blockFrom(text, match.index! + match[0].length - 1), parameter: named[1] }];
    }),
  );
}

// The text inside the brackets that open at `open`.
function bracketed(text: string, open: number): string {
  let depth = 0;
  for (let at = open; at < text.length; at++) {
    if (text[at] === "(") depth++;
    else if (text[at] === ")" && --depth === 0) return text.slice(open + 1, at);
  }
  return text.slice(open + 1);
}

// The calls in `text`, nested ones too, that pass `json` on: each callee's name and the argument's place.
function callsPassing(text: string, json: string): [string, number][] {
  const calls: [string, number][] = [];
  for (const match of text.matchAll(/\b([a-z_][a-z0-9_]*)\(/g)) {
    splitArguments(bracketed(text, match.index! + match[0].length - 1)).forEach((argument, index) => {
      if (argument.replace(/^\*/, "") === json) calls.push([match[1], index]);
    });
  }
  return calls;
}

// The text literals of the handler's file and of the request readers reached from it.
function reachedTextLiterals(path: string): Set<string> {
  const handlerFile = nativeSources[`../../src/${path}`];
  const texts = [handlerFile];
  // The payload under its own names, and a copy the handler makes of it to change and pass on.
  const copies = [...handlerFile.matchAll(/\bJson (\w+) = [^;]*\bpayload\b/g)].map((match) => match[1]);
  const pending = ["payload", "context.payload", ...copies].flatMap((json) => callsPassing(handlerFile, json));
  const seen = new Set<string>();
  while (pending.length > 0) {
    const [name, index] = pending.pop()!;
    if (seen.has(`${name}/${index}`)) continue;
    seen.add(`${name}/${index}`);
    for (const reader of readersOf(name, index)) {
      texts.push(reader.body);
      pending.push(...callsPassing(reader.body, reader.parameter));
    }
  }
  const literals = new Set<string>();
  for (const text of texts) for (const match of text.matchAll(/"([A-Za-z]+)"/g)) literals.add(match[1]);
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

  it("count as read only the keys of the handler's own requests", () => {
    const handlers = new Map(tableEntries());
    const pageKeys = new Set<string>(Object.values(payloadKeys).flat());
    // Both share headers with handlers that read many other keys.
    for (const op of ["shift_save", "restore"] as const) {
      const literals = reachedTextLiterals(definingSource(handlers.get(op)!));
      const read = [...pageKeys].filter((key) => literals.has(key)).sort();
      expect(read, op).toEqual([...payloadKeys[op]].sort());
    }
  });
});

