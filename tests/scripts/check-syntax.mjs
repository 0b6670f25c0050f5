// Compiles each page script as a classic script (the way the web view runs
// it), so a syntax error fails the tests instead of silently doing nothing.
import { readFileSync } from "node:fs";
import { Script } from "node:vm";

let failed = false;
for (const file of process.argv.slice(2)) {
  const text = readFileSync(file, "utf8");
  try {
    new Script(text, { filename: file });
  } catch (error) {
    failed = true;
    console.error(`${file}: ${error.message}`);
    continue;
  }
  if (/@[A-Z_]+@/.test(text)) {
    failed = true;
    console.error(`${file}: a build setting was not written in`);
  }
}
process.exit(failed ? 1 : 0);
