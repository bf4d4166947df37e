// Writes the package's copyright file in Debian's machine-readable format (copyright-format 1.0):
// the program, the header-only libraries compiled into it with the notices of the Debian packages
// they were installed from, every npm package bundled into the page (the runtime dependencies in
// the page's lock file, not its build and test tools), each with the licence file it was installed
// with, and the fonts the program embeds, each with its font licence.
// usage: node package/copyright.mjs <repository> <output file> <font file>...
import { execFileSync } from "node:child_process";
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

// Code from headers that the compiler puts into the program itself: nlohmann/json whole (its
// parser, serializer and number tables), and Abseil's time functions that are inlined (the rest of
// Abseil is its shared libraries, a dependency of the package with a copyright file of its own).
const headerLibraries = [
  { name: "nlohmann/json", debianPackage: "nlohmann-json3-dev", files: "usr/include/nlohmann/*" },
  { name: "Abseil", debianPackage: "libabsl-dev", files: "usr/include/absl/*" },
];

// A Debian copyright file's paragraphs as maps of field to value (continuation lines kept).
function debianParagraphs(text) {
  return text
    .replace(/\r\n?/g, "\n")
    .split(/\n[ \t]*\n/)
    .map((block) => {
      const fields = new Map();
      let current = null;
      for (const line of block.split("\n")) {
        const field = line.match(/^([A-Za-z-]+):[ \t]?(.*)$/);
        if (field) {
          current = field[1];
          fields.set(current, field[2]);
        } else if (current !== null && /^[ \t]/.test(line)) {
          fields.set(current, `${fields.get(current)}\n${line.slice(1)}`);
        }
      }
      return fields;
    })
    .filter((fields) => fields.size > 0);
}

// The notices of a header-only library, from the copyright file of the Debian package it was
// installed with: the paragraphs about its own files (not Debian's packaging, tests or tools),
// their copyright lines, and the one licence they share with its text.
function headerLibrary({ name, debianPackage, files }) {
  const copyrightFile = `/usr/share/doc/${debianPackage}/copyright`;
  if (!existsSync(copyrightFile)) fail(`no ${copyrightFile} (scripts/setup installs ${debianPackage})`);
  const all = debianParagraphs(readFileSync(copyrightFile, "utf8"));
  const own = all.filter((fields) => fields.has("Files") && !/^(debian|tests?|tools)\//.test(fields.get("Files")));
  if (own.length === 0) fail(`${copyrightFile} has no paragraph about ${name}'s files`);
  const licences = new Set(own.map((fields) => fields.get("License").split("\n")[0].trim()));
  if (licences.size !== 1) fail(`${name}'s files are under more than one licence: ${[...licences].join(", ")}`);
  const [licence] = licences;
  const licenceText = (fields) => {
    const [short, ...text] = (fields.get("License") ?? "").split("\n");
    return short.trim() === licence ? text.join("\n") : "";
  };
  const text = [...own, ...all].map(licenceText).find((candidate) => candidate.trim() !== "");
  if (!text) fail(`${copyrightFile} gives no text of the ${licence} licence`);
  const copyright = own.flatMap((fields) => fields.get("Copyright").split("\n")).map((line) => line.trim()).filter(Boolean);
  const version = execFileSync("dpkg-query", ["-W", "-f=${Version}", debianPackage], { encoding: "utf8" });
  return { name, debianPackage, files, licence, text, copyright, version: version.replace(/^\d+:/, "").replace(/-[^-]*$/, "") };
}

const paragraphs = [
  [
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
    "Upstream-Name: quorvale-schedule",
    "Upstream-Contact: Quorvale <support@quorvale.com>",
    "Comment: The program embeds the page it shows, built from web/ with the npm",
    " packages listed below, and two fonts: Noto Sans Regular (also shown by the",
    " page) and Noto Sans SC Thin, which PDF exports embed in part. It is compiled",
    " with code from the headers of two C++ libraries, also listed below.",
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

for (const library of headerLibraries.map(headerLibrary)) {
  paragraphs.push(
    [
      `Files: ${library.files}`,
      `Copyright: ${library.copyright.join("\n ")}`,
      `License: ${library.licence}`,
      // Debian's licence text is in the format already, " ." for an empty line included.
      library.text.split("\n").map((line) => ` ${line}`).join("\n"),
      `Comment: ${library.name} ${library.version}: code of its headers, compiled into the program;`,
      ` the notices are those of Debian's ${library.debianPackage}.`,
    ].join("\n"),
  );
}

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
