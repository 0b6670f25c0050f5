// ESLint's recommended rules for the JavaScript of this tree: the page
// scripts (plain scripts run in the web view), the demo panel (a Node
// server and its browser modules) and the test harnesses (Node).
import js from "@eslint/js";
import globals from "globals";

export default [
  // Build folders hold generated copies of the scripts (embedded sources),
  // not code of this tree; .deps holds fetched tools.
  { ignores: ["build*/", "out/", "release/", ".deps/"] },
  js.configs.recommended,
  {
    rules: {
      // A caught error that is not used is the plain way to ignore one; a
      // rest sibling leaves the other members out of a copy on purpose.
      "no-unused-vars": ["error", { caughtErrors: "none", ignoreRestSiblings: true }],
    },
  },
  {
    files: ["shell/src/page-scripts/*.js", "shell/src/backends/*/*.js"],
    languageOptions: { sourceType: "script", globals: { ...globals.browser } },
  },
  {
    files: ["demo-panel/public/**/*.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.browser } },
  },
  {
    files: ["demo-panel/*.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.node } },
  },
  {
    // The harnesses hand functions to the browser (page.evaluate), so they
    // see the page's globals as well as Node's.
    files: ["tests/**/*.mjs", "bench/**/*.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.node, ...globals.browser } },
  },
];
