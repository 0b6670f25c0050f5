// The page side of the core event commands, in headless Chromium with a
// fake bridge standing in for the native listener table.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, coreEventsScript } from "./harness.mjs";

const SCRIPT = coreEventsScript();
const SPLASH = "https://app.pelikent.test/splashscreen.html";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

test("listen registers a handler id that delivery reaches, unlisten removes it", async () => {
  const s = await openPage(browser, { scripts: [SCRIPT] });
  try {
    await s.page.goto(SPLASH);
    await s.page.evaluate(async () => {
      window.seen = [];
      window.stop = await window.__PELIKENT_EVENTS__.listen("hazir", (e) => window.seen.push(["a", e]));
      await window.__PELIKENT_EVENTS__.listen("hazir", (e) => window.seen.push(["b", e.payload]));
      await window.__PELIKENT_EVENTS__.listen("baska", () => window.seen.push(["c"]));
    });
    const listens = s.callsOf("core:event|listen").map((call) => call.args);
    assert.deepEqual(listens.map((args) => args.event), ["hazir", "hazir", "baska"]);
    // One token per document, a counter per listener.
    const ids = listens.map((args) => args.handler);
    assert.match(ids[0], /^[0-9a-f]{16}-1$/);
    assert.equal(new Set(ids.map((id) => id.split("-")[0])).size, 1);
    assert.equal(new Set(ids).size, 3);

    // What the native side evaluates to deliver.
    await s.page.evaluate(() => window.__PELIKENT_EVENTS__.deliver("hazir", { adım: [1, "şimdi"] }));
    assert.deepEqual(await s.page.evaluate(() => window.seen), [
      ["a", { event: "hazir", payload: { adım: [1, "şimdi"] } }],
      ["b", { adım: [1, "şimdi"] }],
    ]);

    await s.page.evaluate(() => window.stop());
    assert.deepEqual(s.callsOf("core:event|unlisten").map((call) => call.args), [{ event: "hazir", handler: ids[0] }]);
    await s.page.evaluate(() => {
      window.seen = [];
      window.__PELIKENT_EVENTS__.deliver("hazir", 7);
    });
    assert.deepEqual(await s.page.evaluate(() => window.seen), [["b", 7]]);
  } finally {
    await s.close();
  }
});

test("emit and emitTo send the event and its payload", async () => {
  const s = await openPage(browser, { scripts: [SCRIPT] });
  try {
    await s.page.goto(SPLASH);
    await s.page.evaluate(async () => {
      await window.__PELIKENT_EVENTS__.emit("hazir", { a: 1 });
      await window.__PELIKENT_EVENTS__.emit("bos");
      await window.__PELIKENT_EVENTS__.emitTo("main", "hazir", "x");
    });
    assert.deepEqual(
      s.calls.map((call) => [call.cmd, call.args]),
      [
        ["core:event|emit", { event: "hazir", payload: { a: 1 } }],
        ["core:event|emit", { event: "bos", payload: null }],
        ["core:event|emit_to", { target: "main", event: "hazir", payload: "x" }],
      ]
    );
  } finally {
    await s.close();
  }
});

test("a refused listen rejects and leaves no listener behind", async () => {
  const s = await openPage(browser, {
    scripts: [SCRIPT],
    reply: (call) => {
      throw new Error(`Command ${call.cmd} not allowed by ACL`);
    },
  });
  try {
    await s.page.goto(SPLASH);
    const outcome = await s.page.evaluate(async () => {
      window.seen = 0;
      let error = null;
      try {
        await window.__PELIKENT_EVENTS__.listen("hazir", () => (window.seen += 1));
      } catch (e) {
        error = e.message;
      }
      window.__PELIKENT_EVENTS__.deliver("hazir", null);
      return { error, seen: window.seen };
    });
    assert.deepEqual(outcome, { error: "Command core:event|listen not allowed by ACL", seen: 0 });
  } finally {
    await s.close();
  }
});

test("the script leaves no global but __PELIKENT_EVENTS__", async () => {
  const names = async (scripts) => {
    const s = await openPage(browser, { scripts });
    try {
      await s.page.goto(SPLASH);
      return await s.page.evaluate(() => Object.getOwnPropertyNames(window).sort());
    } finally {
      await s.close();
    }
  };
  const without = await names([]);
  const withScript = await names([SCRIPT]);
  assert.deepEqual(withScript.filter((name) => !without.includes(name)), ["__PELIKENT_EVENTS__"]);
  assert.deepEqual(without.filter((name) => !withScript.includes(name)), []);
});
