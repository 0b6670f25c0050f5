// The page side of the Windows bridge (backends/windows/bridge.js) in headless
// Chromium, over a stand-in for WebView2's window.chrome.webview: a call is
// one web message, its reply one message back, matched by the call's id.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { bridgeScript, expectPiecesWholeInParts, launch, openPage, waitUntil } from "./harness.mjs";

const read = (path) => readFileSync(fileURLToPath(new URL(path, import.meta.url)), "utf8");
const BRIDGE = bridgeScript("windows");
const GLOBAL_API = read("../../shell/src/backends/shared/global_api.js");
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
      window.__PELIKENT__.core.invoke("notification|notify", { title: "x" }).then(...note("b"));
      window.__PELIKENT_INTERNALS__.invoke("print_page").then(...note("c"));
    });
    await waitUntil(async () => (await posted(s)).length === 3, "three messages");
    assert.deepEqual(await posted(s), [
      'pelikent:1:save_download\n{"name":"fatura ğüş.pdf","data":"QQ=="}',
      'pelikent:2:notification%7Cnotify\n{"title":"x"}',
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

// bridge.js's part size, in UTF-16 units.
const PART_UNITS = 2 * 1024 * 1024;

// A stand-in for the engine and the host behind it, as the host answers
// calls in parts: each part is taken ({pelikent_reply, taken}) some time
// after it came, a call settles once its last part has come (its value: the
// record's length), and a call may be refused at a chosen part. It keeps in
// the page what it saw: every message's length and head, the records put
// together, and whether a part ever came before the one before was taken.
const HOST_WEBVIEW = `(() => {
  const listeners = [];
  const seen = { messages: [], records: {}, early: [], refuse: {} };
  const records = {};
  let waitingFor = null;
  // Its own, before the page could replace them.
  const sliceOf = Function.prototype.call.bind(String.prototype.slice);
  Object.defineProperty(window, "__host", { value: seen });
  const answer = (data) => setTimeout(() => {
    for (const listener of listeners) listener({ data, source: window.chrome.webview });
  }, 1);
  window.chrome = { webview: {
    postMessage(message) {
      const newline = message.indexOf("\\n");
      const head = sliceOf(message, 0, newline);
      const lastUnit = message.charCodeAt(message.length - 1);
      seen.messages.push({ length: message.length, head, endsInHalfAPair: lastUnit >= 0xd800 && lastUnit <= 0xdbff });
      if (message.startsWith("pelikent:")) {
        const id = head.split(":")[1];
        seen.records[id] = sliceOf(message, newline + 1);
        return answer({ pelikent_reply: id, ok: true, value: message.length - newline - 1 });
      }
      const [, id, command, index, whole, last] = head.split(":");
      if (waitingFor !== null) seen.early.push(head);
      if (seen.refuse[id] === Number(index)) return answer({ pelikent_reply: id, ok: false, value: "erişim yok: " + command });
      records[id] = (Number(index) === 0 ? "" : records[id]) + sliceOf(message, newline + 1);
      if (last === "1") {
        seen.records[id] = records[id];
        return answer({ pelikent_reply: id, ok: true, value: Number(whole) === records[id].length ? records[id].length : -1 });
      }
      waitingFor = id;
      setTimeout(() => {
        waitingFor = null;
        answer({ pelikent_reply: id, taken: Number(index) });
      }, 2);
    },
    addEventListener(type, listener) { if (type === "message") listeners.push(listener); },
  } };
})();`;

const hostPage = () => bridgePage([HOST_WEBVIEW, BRIDGE, GLOBAL_API]);

test("a record longer than a part goes in parts, each after the one before was taken, and arrives whole", { timeout: 120000 }, async () => {
  const s = await hostPage();
  try {
    // Records of PART_UNITS - 1, PART_UNITS, PART_UNITS + 1 and 2 * PART_UNITS + 1
    // units ({"data":"…"} is 11 units around the text), one of Turkish
    // letters and a pair, and one whose escapes make its slices longer
    // than a part, with pairs wherever the parts are cut.
    const outcome = await s.page.evaluate(async (part) => {
      const make = (units, tail = "") => ({ data: "Q".repeat(units - 11 - tail.length) + tail });
      const cases = [
        make(part - 1),
        make(part),
        make(part + 1),
        make(2 * part + 1),
        { data: "ğ".repeat(part - 10) + "😀" + "ş".repeat(20) },
        { data: 'a"😀\\'.repeat(part / 2 + 3) },
      ];
      const results = [];
      for (const args of cases) {
        const value = await window.__PELIKENT_INTERNALS__.invoke("save_download", args);
        results.push({ value, length: JSON.stringify(args).length });
      }
      const host = window.__host;
      const same = cases.map((args, n) => host.records[String(n + 1)] === JSON.stringify(args));
      return { results, same, early: host.early, messages: host.messages };
    }, PART_UNITS);
    assert.deepEqual(outcome.same, [true, true, true, true, true, true]);
    for (const { value, length } of outcome.results) assert.equal(value, length);
    assert.deepEqual(outcome.early, []);
    // Whole up to a part's length; in parts beyond, none longer than a part and its head.
    const heads = outcome.messages.map((m) => m.head);
    assert.deepEqual(heads, [
      "pelikent:1:save_download",
      "pelikent:2:save_download",
      `pelikent-part:3:save_download:0:${PART_UNITS + 1}:0`,
      `pelikent-part:3:save_download:1:${PART_UNITS + 1}:1`,
      `pelikent-part:4:save_download:0:${2 * PART_UNITS + 1}:0`,
      `pelikent-part:4:save_download:1:${2 * PART_UNITS + 1}:0`,
      `pelikent-part:4:save_download:2:${2 * PART_UNITS + 1}:1`,
      // The text's one slice is a part long: it goes in a part of its own.
      `pelikent-part:5:save_download:0:${PART_UNITS + 23}:0`,
      `pelikent-part:5:save_download:1:${PART_UNITS + 23}:0`,
      `pelikent-part:5:save_download:2:${PART_UNITS + 23}:1`,
      ...outcome.messages.filter((m) => m.head.startsWith("pelikent-part:6:")).map((m) => m.head),
    ]);
    assert.ok(outcome.messages.filter((m) => m.head.startsWith("pelikent-part:6:")).length >= 3);
    for (const { length, head } of outcome.messages) assert.ok(length <= PART_UNITS + head.length + 1, head);
    // A pair stays whole in one part, wherever a part ends.
    assert.deepEqual(outcome.messages.filter((m) => m.endsInHalfAPair).map((m) => m.head), []);
  } finally {
    await s.close();
  }
});

test("a refused part settles the call with the refusal and no further part is sent; the next call goes", { timeout: 120000 }, async () => {
  const s = await hostPage();
  try {
    const outcome = await s.page.evaluate(async (part) => {
      window.__host.refuse["1"] = 0;
      window.__host.refuse["2"] = 1;
      const big = { data: "A".repeat(3 * part) };
      const settle = (promise) => promise.then((value) => ["ok", value], (value) => ["no", value]);
      // Sent at once: the parted calls go one after the other all the same.
      const first = settle(window.__PELIKENT_INTERNALS__.invoke("save_download", big));
      const second = settle(window.__PELIKENT_INTERNALS__.invoke("open_document", big));
      const third = settle(window.__PELIKENT_INTERNALS__.invoke("save_download", big));
      return { settled: await Promise.all([first, second, third]), heads: window.__host.messages.map((m) => m.head) };
    }, PART_UNITS);
    assert.deepEqual(outcome.settled, [
      ["no", "erişim yok: save_download"],
      ["no", "erişim yok: open_document"],
      ["ok", 3 * PART_UNITS + 11],
    ]);
    const whole = 3 * PART_UNITS + 11;
    assert.deepEqual(outcome.heads, [
      `pelikent-part:1:save_download:0:${whole}:0`,
      `pelikent-part:2:open_document:0:${whole}:0`,
      `pelikent-part:2:open_document:1:${whole}:0`,
      `pelikent-part:3:save_download:0:${whole}:0`,
      `pelikent-part:3:save_download:1:${whole}:0`,
      `pelikent-part:3:save_download:2:${whole}:0`,
      `pelikent-part:3:save_download:3:${whole}:1`,
    ]);
  } finally {
    await s.close();
  }
});

test("a call in parts keeps to what the bridge took at its start, whatever the page replaces later", { timeout: 120000 }, async () => {
  const s = await hostPage();
  try {
    const value = await s.page.evaluate(async (part) => {
      String.prototype.slice = () => "forged";
      String.prototype.charCodeAt = () => 0xd800;
      Math.min = () => 0;
      return window.__PELIKENT_INTERNALS__.invoke("save_download", { data: "B".repeat(part) });
    }, PART_UNITS);
    assert.equal(value, PART_UNITS + 11);
    const ok = await s.page.evaluate(() => window.__host.records["1"] === '{"data":"' + "B".repeat(2 * 1024 * 1024) + '"}');
    assert.equal(ok, true);
  } finally {
    await s.close();
  }
});

test("a text given as its pieces goes in parts made from the pieces and arrives as the string they make", { timeout: 120000 }, async () => {
  const s = await hostPage();
  try {
    const outcome = await s.page.evaluate(async () => {
      const { invoke, textOfPieces } = window.__PELIKENT_INTERNALS__;
      const pieces = Array.from({ length: 50 }, (_, i) => "QUJD".repeat(25000 + i));
      const sizes = pieces.map((piece) => piece.length);
      const joined = pieces.join("");
      const value = await invoke("save_download", { name: "büyük.bin", data: textOfPieces(pieces) });
      const small = await invoke("save_download", { name: "k.bin", data: textOfPieces(["QU", "JD"]) });
      const expected = JSON.stringify({ name: "büyük.bin", data: joined });
      return {
        value, small, length: expected.length, sizes,
        same: window.__host.records["1"] === expected,
        smallSame: window.__host.records["2"] === '{"name":"k.bin","data":"QUJD"}',
        heads: window.__host.messages.map((m) => m.head),
        parts: window.__host.messages.filter((m) => m.head.startsWith("pelikent-part:1:")).map((m) => m.length - m.head.length - 1),
        early: window.__host.early,
      };
    });
    assert.equal(outcome.same, true);
    assert.equal(outcome.value, outcome.length);
    assert.equal(outcome.smallSame, true);
    const count = outcome.parts.length;
    assert.deepEqual(outcome.heads, [
      ...Array.from({ length: count }, (_, i) => `pelikent-part:1:save_download:${i}:${outcome.length}:${i === count - 1 ? 1 : 0}`),
      "pelikent:2:save_download",
    ]);
    assert.deepEqual(outcome.early, []);
    // Each piece whole in one part, a part as many pieces as fit in it: the
    // first holds the record's head ('{"name":"büyük.bin","data":"') and
    // the pieces that fit after it, the last the closing '"}'.
    expectPiecesWholeInParts(outcome.parts, outcome.sizes, '{"name":"büyük.bin","data":"'.length, PART_UNITS, outcome.length);
  } finally {
    await s.close();
  }
});

test("a text whose pieces are still to come goes out at once and arrives as the string they make; a short one fails half way", { timeout: 120000 }, async () => {
  const s = await hostPage();
  try {
    const outcome = await s.page.evaluate(async (part) => {
      const { invoke, textOfPieces } = window.__PELIKENT_INTERNALS__;
      const settle = (promise) => promise.then((value) => ["ok", value], (error) => ["no", `${error.name}: ${error.message}`]);
      const pieces = [0, 1, 2].map((i) => "QUJD".repeat(part / 4 - i)).concat(["QQ=="]);
      const source = (given) => {
        let i = 0;
        return () => new Promise((resolve) => setTimeout(() => resolve(i < given.length ? given[i++] : null), 5));
      };
      const units = pieces.reduce((a, p) => a + p.length, 0);
      const whole = await settle(invoke("save_download", { name: "gelen.bin", data: textOfPieces(source(pieces), units) }));
      const short = await settle(invoke("save_download", { data: textOfPieces(source(pieces.slice(0, 2)), units) }));
      const after = await settle(invoke("save_download", { data: "QUJD" }));
      return {
        whole, short, after,
        same: window.__host.records["1"] === JSON.stringify({ name: "gelen.bin", data: pieces.join("") }),
        expected: JSON.stringify({ name: "gelen.bin", data: pieces.join("") }).length,
        heads: window.__host.messages.map((m) => m.head),
      };
    }, PART_UNITS);
    assert.deepEqual(outcome.whole, ["ok", outcome.expected]);
    assert.equal(outcome.same, true);
    assert.deepEqual(outcome.short, ["no", "TypeError: the pieces of a text came to 2097148 units fewer than given"]);
    assert.deepEqual(outcome.after, ["ok", '{"data":"QUJD"}'.length]);
    const w = outcome.expected;
    const shortWhole = '{"data":"'.length + 3 * PART_UNITS - 8 + '"}'.length;
    assert.deepEqual(outcome.heads, [
      // The record's head before any piece, then a piece a part.
      `pelikent-part:1:save_download:0:${w}:0`,
      `pelikent-part:1:save_download:1:${w}:0`,
      `pelikent-part:1:save_download:2:${w}:0`,
      `pelikent-part:1:save_download:3:${w}:0`,
      `pelikent-part:1:save_download:4:${w}:1`,
      `pelikent-part:2:save_download:0:${shortWhole}:0`,
      `pelikent-part:2:save_download:1:${shortWhole}:0`,
      `pelikent-part:2:save_download:2:${shortWhole}:0`,
      "pelikent:3:save_download",
    ]);
  } finally {
    await s.close();
  }
});
