import { describe, expect, it } from "vitest";

// Every text the page shows comes from the workspace or the native side; none of it may ever be
// read as markup. React escapes text; these are the ways around it.
const sources = import.meta.glob(["./**/*.{ts,tsx}", "!./**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

describe("page sources", () => {
  it("never hand text to the browser as HTML or script", () => {
    expect(Object.keys(sources).length).toBeGreaterThan(5);
    const found = Object.entries(sources).flatMap(([path, text]) =>
      ["dangerouslySetInnerHTML", "innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(", "new Function"]
        .filter((word) => text.includes(word))
        .map((word) => `${path}: ${word}`),
    );
    expect(found).toEqual([]);
  });
});
