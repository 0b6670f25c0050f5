// Shared set-up of the page-script tests: headless Chromium, the scripts as
// the shell builds them, a fake command bridge that records every call, and
// fixture pages served under any host through request interception.
import { readFileSync, existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { execFileSync } from "node:child_process";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

const SOURCE_DIR = fileURLToPath(new URL("../../shell/src/page-scripts/", import.meta.url));

export const PANEL_HOST = process.env.PELIKENT_PANEL_HOST ?? "panel.pelikent.com.tr";
export const PRODUCT_DOMAIN = process.env.PELIKENT_PRODUCT_DOMAIN ?? "pelikent.com.tr";
export const PANEL = `https://${PANEL_HOST}`;

// A page script as the build puts it in: the shared bridge look-up in front
// of it, in one function scope (cmake/Embed.cmake, PRELUDE).
function asBuilt(script) {
  return "(function () {\n" + readFileSync(SOURCE_DIR + "bridge-lookup.js", "utf8") + "\n" + script + "})();\n";
}

// The text the build made when ctest names it; otherwise the source put
// together the same way (and, for the panel shell, with the same settings).
export function panelShellScript() {
  const built = process.env.PELIKENT_PANEL_SHELL_JS;
  if (built) return readFileSync(built, "utf8");
  return asBuilt(
    readFileSync(SOURCE_DIR + "panel-shell.js", "utf8")
      .replaceAll("@PELIKENT_PANEL_HOST@", PANEL_HOST)
      .replaceAll("@PELIKENT_PRODUCT_DOMAIN@", PRODUCT_DOMAIN)
  );
}

function builtScript(variable, file) {
  const built = process.env[variable];
  return built ? readFileSync(built, "utf8") : asBuilt(readFileSync(SOURCE_DIR + file, "utf8"));
}

// A backend's bridge script as the build puts it in: the record's pieces
// and parts (backends/shared/record_parts.js) in front of it, in one
// function scope (cmake/Embed.cmake, PRELUDE). `tree`: another source tree
// (one from before the bridges had that prelude: the bridge alone).
export function bridgeScript(backend, tree = fileURLToPath(new URL("../../", import.meta.url))) {
  const backends = tree + "/shell/src/backends/";
  const bridge = readFileSync(backends + backend + "/bridge.js", "utf8");
  if (!existsSync(backends + "shared/record_parts.js")) return bridge;
  const prelude = readFileSync(backends + "shared/record_parts.js", "utf8");
  return "(function () {\n" + prelude + "\n" + bridge + "})();\n";
}

export const openerScript = () => builtScript("PELIKENT_OPENER_JS", "opener.js");
export const notificationScript = () => builtScript("PELIKENT_NOTIFICATION_JS", "notification.js");
export const coreEventsScript = () => builtScript("PELIKENT_CORE_EVENTS_JS", "core-events.js");

export function chromiumPath() {
  if (process.env.PELIKENT_CHROMIUM) return process.env.PELIKENT_CHROMIUM;
  if (existsSync("/usr/bin/chromium")) return "/usr/bin/chromium";
  return execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" }).trim();
}

export function launch() {
  return chromium.launch({ executablePath: chromiumPath() });
}

// Runs in the page before the scripts under test: the bridge objects the
// shell would publish, each call handed to the test through a binding.
function installFakeBridge(shape) {
  const call = (via, cmd, args, count) =>
    window.__pelikentTestBridge({ via, cmd, args, argumentCount: count });
  const publicObject = {
    core: {
      invoke(cmd, args) {
        return call("public", cmd, args, arguments.length);
      },
    },
  };
  const internalObject = {
    invoke(cmd, args) {
      return call("internal", cmd, args, arguments.length);
    },
  };
  if (shape === "public" || shape === "both") window.__PELIKENT__ = publicObject;
  if (shape === "internal" || shape === "both" || shape === "hollow-public") {
    window.__PELIKENT_INTERNALS__ = internalObject;
  }
  // A public object with neither member: the internal one must not be tried.
  if (shape === "hollow-public") window.__PELIKENT__ = {};
  // Lets a test make the page's own print observable: the script saves
  // whatever window.print is when it runs.
  window.print = function () {
    window.__pelikentTestBridge({ via: "native-print", cmd: "window.print", args: undefined, argumentCount: 0 });
  };
}

export function defaultPage(url) {
  const { pathname } = new URL(url);
  return {
    contentType: "text/html; charset=utf-8",
    body: `<!doctype html><html><head><title>${pathname}</title></head><body><p id="path">${pathname}</p></body></html>`,
  };
}

function fulfilment(answer) {
  if (typeof answer === "string") return { contentType: "text/html; charset=utf-8", body: answer };
  return answer;
}

// A fresh context and page.
//   bridge:   "internal" | "public" | "both" | "hollow-public" | "none"
//   reply:    (call) => value; throwing rejects the page's promise
//   fixtures: { url: html | route.fulfill options } or (url) => same | undefined
//   scripts:  page scripts in injection order (default: opener, panel shell)
//   live:     address prefixes that go to the network instead (a real server)
export async function openPage(browser, options = {}) {
  const { bridge = "internal", reply = () => null, fixtures = {}, scripts, live = [] } = options;
  const context = await browser.newContext();
  const page = await context.newPage();
  const calls = [];
  const requests = [];
  const consoleErrors = [];

  await page.exposeBinding("__pelikentTestBridge", (source, call) => {
    calls.push({ ...call, frameUrl: source.frame.url() });
    return reply(call);
  });
  await page.addInitScript(installFakeBridge, bridge);
  for (const script of scripts ?? [openerScript(), panelShellScript()]) {
    await page.addInitScript({ content: script });
  }

  // Only the shell's own page-side errors (the engine logs failed loads too).
  page.on("console", (message) => {
    if (message.type() !== "error" || !message.text().startsWith("[masaüstü]")) return;
    const entry = { text: message.text(), detail: null };
    consoleErrors.push(entry);
    const second = message.args()[1];
    if (second) {
      entry.ready = second
        .evaluate((value) => (value instanceof Error ? value.message : String(value)))
        .then((detail) => (entry.detail = detail), () => {});
    }
  });

  await context.route("**/*", (route) => {
    const url = route.request().url();
    requests.push({ url, method: route.request().method(), navigation: route.request().isNavigationRequest() });
    if (live.some((prefix) => url.startsWith(prefix))) return route.continue();
    const answer = typeof fixtures === "function" ? fixtures(url) : fixtures[url];
    return route.fulfill(fulfilment(answer ?? defaultPage(url)));
  });

  return {
    page,
    context,
    calls,
    requests,
    consoleErrors,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd),
    navigationsTo: (url) => requests.filter((request) => request.navigation && request.url === url),
    close: () => context.close(),
  };
}

// Waits until `condition` holds; fails with `what` after the timeout.
export async function waitUntil(condition, what, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// For checks that something did NOT happen: lets the page's pending tasks,
// fetches and navigations start before the test looks.
export async function settle(milliseconds = 300) {
  await new Promise((resolve) => setTimeout(resolve, milliseconds));
}

export async function consoleErrorsSettled(consoleErrors) {
  await Promise.all(consoleErrors.map((entry) => entry.ready));
  return consoleErrors;
}

// The bridge scripts' parts of a record that holds a text of pieces (of
// `sizes` units each, after a head of `head` units): each piece whole in
// one part, a part as many pieces as fit in `partUnits`, and the parts
// together as long as the record.
export function expectPiecesWholeInParts(parts, sizes, head, partUnits, recordLength) {
  const ends = [];
  let at = head;
  for (const size of sizes) ends.push((at += size));
  let sent = 0;
  parts.forEach((length, index) => {
    assert.ok(length <= partUnits, `part ${index}: ${length}`);
    sent += length;
    if (index === parts.length - 1) return;
    assert.ok(ends.includes(sent), `part ${index} ends between two pieces`);
    const nextPiece = sizes[ends.indexOf(sent) + 1];
    assert.ok(nextPiece === undefined || length + nextPiece > partUnits, `part ${index} had room for the next piece`);
  });
  assert.equal(sent, recordLength);
}
