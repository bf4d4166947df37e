// Writes the package's copyright file in Debian's machine-readable format (copyright-format 1.0):
// the program, every npm package bundled into the page (the runtime dependencies in the page's lock
// file, not its build and test tools), each with the licence file it was installed with, and the
// fonts the program embeds, each with its font licence.
// usage: node package/copyright.mjs <repository> <output file> <font file>...
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

const [repository, output, ...fontFiles] = process.argv.slice(2);
if (!repository || !output || fontFiles.length === 0) {
  fail("usage: node package/copyright.mjs <repository> <output file> <font file>...");
}

function fail(message) {
  console.error(`copyright: ${message}`);
  process.exit(1);
}

const relative = (file) => path.relative(repository, file).split(path.sep).join("/");
const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));

// A field's text as the format wants it: each line indented by one space, an empty line as " .".
function fieldText(text) {
  return text
    .replace(/\r\n?/g, "\n")
    .replace(/\t/g, "        ")
    .split("\n")
    .map((line) => line.trimEnd())
    .join("\n")
    .replace(/^\n+|\n+$/g, "")
    .replace(/\n{3,}/g, "\n\n")
    .split("\n")
    .map((line) => (line === "" ? " ." : ` ${line}`))
    .join("\n");
}

// The copyright statements of a licence text ("Copyright (c) Holder", "Copyright 2022 Holder"),
// without the word: the licence's own sentences about copyright holders are not among them.
function copyrightLines(text, what) {
  const lines = text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .map((line) => line.match(/^copyright\s+(?:\(c\)|©)\s*(.+)$/i) ?? line.match(/^copyright\s+(\d.*)$/i))
    .filter((match) => match !== null)
    .map((match) => match[1]);
  if (lines.length === 0) fail(`${what} names no copyright holder`);
  return lines.join("\n ");
}

function licenceFile(folder, pattern, what) {
  const name = readdirSync(folder).find((entry) => pattern.test(entry));
  if (!name) fail(`${what} has no licence file in ${folder}`);
  return readFileSync(path.join(folder, name), "utf8");
}

// The page's runtime packages: every package of its lock file that is not there for development.
function pagePackages() {
  const web = path.join(repository, "web");
  const lock = readJson(path.join(web, "package-lock.json"));
  const entries = Object.entries(lock.packages).filter(
    ([key, entry]) => key.startsWith("node_modules/") && !entry.dev && !entry.devOptional,
  );
  if (entries.length === 0) fail("the page's lock file lists no runtime package");
  return entries
    .map(([key, entry]) => {
      const folder = path.join(web, key);
      const name = key.slice(key.lastIndexOf("node_modules/") + "node_modules/".length);
      if (!existsSync(path.join(folder, "package.json"))) fail(`${name} is not installed (scripts/setup-npm web)`);
      const installed = readJson(path.join(folder, "package.json"));
      if (installed.version !== entry.version) {
        fail(`${name} ${installed.version} is installed, the lock file says ${entry.version} (scripts/setup-npm web)`);
      }
      const licence = installed.license;
      if (typeof licence !== "string" || licence === "") fail(`${name} names no licence`);
      const text = licenceFile(folder, /^licen[cs]e(\.(md|txt))?$/i, name);
      return { name, version: installed.version, folder, licence, text };
    })
    .sort((a, b) => a.name.localeCompare(b.name));
}

// A font file's package: the nearest folder above it with a package.json, and its font licence.
function fontPackage(file) {
  if (!existsSync(file)) fail(`no font file ${file}`);
  let folder = path.dirname(file);
  while (!existsSync(path.join(folder, "package.json"))) {
    const parent = path.dirname(folder);
    if (parent === folder) fail(`${file} is in no npm package`);
    folder = parent;
  }
  const installed = readJson(path.join(folder, "package.json"));
  const text = licenceFile(folder, /^licen[cs]e_font(\.(md|txt))?$/i, installed.name);
  if (!/SIL OPEN FONT LICENSE Version 1\.1/i.test(text)) fail(`${installed.name}'s font licence is not the OFL 1.1`);
  return { name: installed.name, version: installed.version, text };
}

const paragraphs = [
  [
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
    "Upstream-Name: quorvale-schedule",
    "Upstream-Contact: Quorvale <support@quorvale.com>",
    "Comment: The program embeds the page it shows, built from web/ with the npm",
    " packages listed below, and two fonts: Noto Sans Regular (also shown by the",
    " page) and Noto Sans SC Thin, which PDF exports embed in part.",
  ].join("\n"),
  [
    "Files: *",
    "Copyright: 2026 Quorvale",
    "License: LicenseRef-proprietary",
    fieldText(
      "Quorvale Schedule is the proprietary software of Quorvale. All rights reserved.\n\n" +
        "This file grants no licence to copy, modify or redistribute the program beyond what\n" +
        "Quorvale grants its users. The parts listed below keep their own licences.",
    ),
  ].join("\n"),
];

for (const bundled of pagePackages()) {
  paragraphs.push(
    [
      `Files: ${relative(bundled.folder)}/*`,
      `Copyright: ${copyrightLines(bundled.text, bundled.name)}`,
      `License: ${bundled.licence}`,
      fieldText(bundled.text),
      `Comment: ${bundled.name} ${bundled.version}, compiled into the page.`,
    ].join("\n"),
  );
}

const fonts = new Map();
for (const file of fontFiles) {
  const font = fontPackage(file);
  const key = `${font.name}@${font.version}`;
  if (!fonts.has(key)) fonts.set(key, { ...font, files: [] });
  fonts.get(key).files.push(relative(file));
}
for (const font of fonts.values()) {
  paragraphs.push(
    [
      `Files: ${font.files.join("\n ")}`,
      `Copyright: ${copyrightLines(font.text, font.name)}`,
      "License: OFL-1.1",
      fieldText(font.text),
      `Comment: from the npm package ${font.name} ${font.version}.`,
    ].join("\n"),
  );
}

mkdirSync(path.dirname(output), { recursive: true });
writeFileSync(output, paragraphs.join("\n\n") + "\n");
