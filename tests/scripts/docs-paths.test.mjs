// The README and docs/ name the tree's files and folders in backticks and
// link to each other's sections: every such path must exist, and every link
// must reach a file and a heading there, so a move in the tree cannot leave
// the documents pointing at nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

const root = path.resolve(import.meta.dirname, "../..");
const documents = [
  "README.md",
  ...fs
    .readdirSync(path.join(root, "docs"))
    .filter((name) => name.endsWith(".md"))
    .map((name) => `docs/${name}`),
];

// Where the documents' short names start: the tree's root, and the include
// roots the code names its own files from ("core/commands/…" is under
// shell/src/lib, "backends/gtk/…" under shell/src, "gtk/…" under its backends).
const ROOTS = ["", "shell/src/", "shell/src/lib/", "shell/src/backends/"];
// File kinds a bare name in backticks is taken for a file of the tree by.
const SOURCE_NAME = /^[\w.-]+\.(cpp|hpp|h|js|mjs|sh|cmake|json|py|nsi|rc|in|ps1|md|txt)$/;
// What a document names that is not in the tree: build output, fetched
// SDKs, installed or Windows paths, addresses, placeholders.
const NOT_IN_TREE = /^(build[\w-]*\/|\.deps\/|\/|\.\.\/|~|%|[A-Z]+\\)|:\/\/|[<>*\s]|^-/;

function walk(folder, names) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    if (/^(\.git|node_modules|\.deps|build[\w-]*|release)$/.test(entry.name)) continue;
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) walk(full, names);
    else names.add(entry.name);
  }
  return names;
}
const fileNames = walk(root, new Set());

// The names in backticks, by paragraph (a table row is one): a short name
// ("gtk/", "posix/") may stand under a folder the same paragraph named before.
function namesByParagraph(text) {
  // Indented and fenced blocks hold commands, not names.
  const prose = text.replace(/```[\s\S]*?```/g, "").replace(/^ {4}.*$/gm, "");
  return prose
    .split(/\n\s*\n|\n(?=\|)/)
    .map((paragraph) => [...paragraph.matchAll(/`([^`\n]+)`/g)].map((m) => m[1]));
}

// Values in the documents that look like paths but name none of the tree:
// install folders under a prefix, and the release command's output folder.
const NOT_PATHS = new Set(["lib/pelikent", "release/"]);

// The path `name` stands for, under one of `starts`, or null.
function found(starts, name) {
  const bare = name.replace(/\/$/, "");
  const start = starts.find((from) => fs.existsSync(path.join(root, from, bare)));
  return start === undefined ? null : path.join(start, bare);
}

// GitHub's anchors: lower case, punctuation but "-" and "_" dropped,
// spaces made "-".
function anchorOf(heading) {
  return heading
    .trim()
    .toLowerCase()
    .replace(/`/g, "")
    .replace(/[^\p{L}\p{N}\s_-]/gu, "")
    .replace(/\s/g, "-");
}
function anchorsOf(file) {
  const text = fs.readFileSync(file, "utf8").replace(/```[\s\S]*?```/g, "");
  return new Set([...text.matchAll(/^#{1,6} (.+)$/gm)].map((m) => anchorOf(m[1])));
}

test("every path the documents name in backticks exists", () => {
  const missing = [];
  for (const document of documents) {
    for (const names of namesByParagraph(fs.readFileSync(path.join(root, document), "utf8"))) {
      const folders = [];
      for (const code of names) {
        if (NOT_IN_TREE.test(code) || NOT_PATHS.has(code)) continue;
        if (code.includes("/")) {
          const at = found([...ROOTS, ...folders], code);
          if (at === null) missing.push(`${document}: ${code}`);
          else if (fs.statSync(path.join(root, at)).isDirectory()) folders.push(at);
        } else if (SOURCE_NAME.test(code) && !fileNames.has(code)) {
          missing.push(`${document}: ${code}`);
        }
      }
    }
  }
  assert.deepEqual(missing, []);
});

test("every link between the documents reaches its file and heading", () => {
  const broken = [];
  for (const document of documents) {
    const text = fs.readFileSync(path.join(root, document), "utf8");
    for (const [, target] of text.matchAll(/\]\(([^)\s]+)\)/g)) {
      if (/^[a-z]+:/.test(target)) continue;
      const [file, anchor] = target.split("#");
      const full = file === "" ? path.join(root, document) : path.resolve(path.dirname(path.join(root, document)), file);
      if (!fs.existsSync(full)) broken.push(`${document}: ${target}`);
      else if (anchor !== undefined && full.endsWith(".md") && !anchorsOf(full).has(anchor)) {
        broken.push(`${document}: ${target}`);
      }
    }
  }
  assert.deepEqual(broken, []);
});
