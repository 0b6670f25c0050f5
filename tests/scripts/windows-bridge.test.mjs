// The page side of the Windows bridge (backends/windows/bridge.js) in headless
// Chromium, over a stand-in for WebView2's window.chrome.webview: a call is
// one web message, its reply one message back, matched by the call's id.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { launch, openPage, waitUntil } from "./harness.mjs";

const read = (path) => readFileSync(fileURLToPath(new URL(path, import.meta.url)), "utf8");
const BRIDGE = read("../../shell/src/lib/backends/windows/bridge.js");
const GLOBAL_API = read("../../shell/src/lib/backends/shared/global_api.js");
const PAGE = "https://panel.pelikent.com.tr/panel";

// The engine's side of window.chrome.webview: posted messages go to the test,
// and the test's replies come back as "message" events.
const STAND_IN_WEBVIEW = `(() => {
  const listeners = [];
  const messages = [];
  const copy = Array.prototype.slice;
  Object.defineProperty(window, "__postedMessages", { value: () => copy.call(messages) });
  window.chrome = { webview: {
    postMessage(message) { messages.push(message); },
    addEventListener(type, listener) { if (type === "message") listeners.push(listener); },
  } };
  Object.defineProperty(window, "__engineReplies", { value(data) {
    for (const listener of listeners) listener({ data, source: window.chrome.webview });
  } });
})();`;

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

async function bridgePage(scripts = [STAND_IN_WEBVIEW, BRIDGE, GLOBAL_API]) {
  const s = await openPage(browser, { bridge: "none", scripts });
  await s.page.goto(PAGE);
  return s;
}

const posted = (s) => s.page.evaluate(() => window.__postedMessages());

test("a call is one message naming its id and command, settled only by the reply with its id", async () => {
  const s = await bridgePage();
  try {
    await s.page.evaluate(() => {
      window.settled = [];
      const note = (name) => [(value) => window.settled.push([name, "ok", value]), (value) => window.settled.push([name, "no", value])];
      window.__PELIKENT_INTERNALS__.invoke("save_download", { name: "fatura ğüş.pdf", data: "QQ==" }).then(...note("a"));
      window.__PELIKENT__.core.invoke("plugin:notification|notify", { title: "x" }).then(...note("b"));
      window.__PELIKENT_INTERNALS__.invoke("print_page").then(...note("c"));
    });
    await waitUntil(async () => (await posted(s)).length === 3, "three messages");
    assert.deepEqual(await posted(s), [
      'pelikent:1:save_download\n{"name":"fatura ğüş.pdf","data":"QQ=="}',
      'pelikent:2:plugin%3Anotification%7Cnotify\n{"title":"x"}',
      "pelikent:3:print_page\n{}",
    ]);
    // Unrelated messages and replies for unknown ids leave the calls alone.
    await s.page.evaluate(() => {
      window.__engineReplies("the panel's own message");
      window.__engineReplies({ pelikent_reply: "9", ok: true, value: 1 });
      window.__engineReplies({ pelikent_reply: "2", ok: false, value: "izin yok" });
      window.__engineReplies({ pelikent_reply: "1", ok: true, value: "fatura ğüş.pdf" });
      window.__engineReplies({ pelikent_reply: "1", ok: true, value: "second reply" });
    });
    await waitUntil(async () => (await s.page.evaluate(() => window.settled.length)) === 2, "two settled");
    assert.deepEqual(await s.page.evaluate(() => window.settled), [
      ["b", "no", "izin yok"],
      ["a", "ok", "fatura ğüş.pdf"],
    ]);
    await s.page.evaluate(() => window.__engineReplies({ pelikent_reply: "3", ok: true, value: null }));
    await waitUntil(async () => (await s.page.evaluate(() => window.settled.length)) === 3, "the third settled");
    assert.deepEqual(await s.page.evaluate(() => window.settled[2]), ["c", "ok", null]);
  } finally {
    await s.close();
  }
});

test("what the page replaces after the bridge has run does not change how it calls", async () => {
  const s = await bridgePage();
  try {
    await s.page.evaluate(() => {
      JSON.stringify = () => "forged";
      window.encodeURIComponent = () => "forged";
      Map.prototype.get = () => undefined;
      Map.prototype.set = () => {};
      window.chrome.webview.postMessage = () => {};
      window.result = window.__PELIKENT_INTERNALS__.invoke("open_document", { name: "a b.pdf" });
    });
    await waitUntil(async () => (await posted(s)).length === 1, "the message");
    assert.deepEqual(await posted(s), ['pelikent:1:open_document\n{"name":"a b.pdf"}']);
    await s.page.evaluate(() => window.__engineReplies({ pelikent_reply: "1", ok: true, value: null }));
    assert.equal(await s.page.evaluate(() => window.result), null);
    // The bridge object itself cannot be replaced.
    assert.equal(await s.page.evaluate(() => {
      try { window.__PELIKENT_INTERNALS__ = {}; } catch { /* strict or not, it stays */ }
      return typeof window.__PELIKENT_INTERNALS__.invoke;
    }), "function");
  } finally {
    await s.close();
  }
});

test("without the engine's web messages a call rejects instead of hanging", async () => {
  const s = await bridgePage([BRIDGE, GLOBAL_API]);
  try {
    const outcome = await s.page.evaluate(() =>
      window.__PELIKENT__.core.invoke("save_download", {}).then(() => "resolved", (error) => `rejected: ${error.message}`));
    assert.equal(outcome, "rejected: the command bridge is not available in this document");
  } finally {
    await s.close();
  }
});
