// The page side of the GTK bridge (backends/gtk/bridge.js) in headless
// Chromium, over a stand-in for the engine's fetch to pelikent-ipc: a record
// too long for one request goes in parts made from its members, and the
// parts put together are exactly JSON.stringify of the arguments, whatever
// they hold.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { bridgeScript, expectPiecesWholeInParts, launch, openPage } from "./harness.mjs";

const read = (path) => readFileSync(fileURLToPath(new URL(path, import.meta.url)), "utf8");
const BRIDGE = bridgeScript("gtk");
const GLOBAL_API = read("../../shell/src/backends/shared/global_api.js");
const PAGE = "https://panel.pelikent.com.tr/panel";
const PART_UNITS = 2 * 1024 * 1024;

// The shell's side: every request noted; a part is answered 202, the last
// part or a call in one piece with the whole record it carried, as text.
const STAND_IN_FETCH = `(() => {
  const requests = [];
  let gathered = "";
  Object.defineProperty(window, "__requests", { value: () => requests.splice(0) });
  window.fetch = (address, options) => {
    const query = new URL(address).searchParams;
    requests.push({ address, length: options.body.length, units: Number(query.get("units")),
                    whole: query.get("whole"), part: query.get("part"), last: query.has("last") });
    // The engine sends each body as UTF-8: half a pair would come as U+FFFD.
    gathered += new TextDecoder().decode(new TextEncoder().encode(options.body));
    if (query.has("call") && !query.has("last")) return Promise.resolve(new Response("null", { status: 202 }));
    const record = gathered;
    gathered = "";
    return Promise.resolve(new Response(JSON.stringify(record), { status: 200 }));
  };
})();`;

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

async function bridgePage(scripts = [STAND_IN_FETCH, BRIDGE, GLOBAL_API]) {
  const s = await openPage(browser, { bridge: "none", scripts });
  await s.page.goto(PAGE);
  return s;
}

test("records of every shape arrive as JSON.stringify makes them, large ones in parts of their members", async () => {
  const s = await bridgePage();
  try {
    const results = await s.page.evaluate(async (PART_UNITS) => {
      const long = (length, fill = "QUJD") => fill.repeat(Math.ceil(length / fill.length)).slice(0, length);
      // Pairs whose halves would sit on both sides of a part's end.
      const straddling = long(PART_UNITS - 1) + "\u{1F600}" + long(100);
      let reads = 0;
      const counted = { name: "a.pdf", get data() { reads += 1; return long(PART_UNITS + 5); } };
      const bare = Object.create(null);
      bare.name = "b";
      bare.data = long(3 * PART_UNITS + 1);
      const cases = {
        small: { name: "fatura ğüş.pdf", data: "QQ==" },
        base64: { name: "büyük.bin", data: long(5 * PART_UNITS + 3) },
        exactlyOnePart: { data: long(PART_UNITS) },
        escapes: { name: "x", data: long(PART_UNITS, 'a"\\\n\u0001é') },
        straddling: { data: straddling },
        // The first part ends 9 units into the data ('{"data":"').
        straddlingFirst: { data: long(PART_UNITS - 10) + "\u{1F600}" + long(50) },
        loneSurrogates: { data: long(PART_UNITS + 7, "ab\ud800c\udc00") },
        members: { when: new Date(0), nothing: undefined, f() {}, n: 1.5, list: [1, "x", null], data: long(PART_UNITS * 2) },
        nestedLong: { outer: { inner: straddling }, after: "x" },
        wholeWithToJSON: { toJSON: () => ({ data: long(PART_UNITS + 1) }) },
        array: [long(PART_UNITS + 1), 2],
        bare,
        proto: JSON.parse(`{"__proto__":"x","data":"${long(PART_UNITS + 2)}"}`),
        counted,
      };
      const out = {};
      for (const [name, args] of Object.entries(cases)) {
        reads = 0;
        const expected = JSON.stringify(args);
        const expectedReads = reads;
        reads = 0;
        const got = await window.__PELIKENT_INTERNALS__.invoke("save_download", args);
        const requests = window.__requests();
        out[name] = {
          same: got === expected,
          length: expected.length,
          reads: [reads, expectedReads],
          requests: requests.map(({ length, units, whole, part, last }) => ({ length, units, whole, part, last })),
        };
      }
      out.cycle = await (async () => {
        const looped = { data: long(PART_UNITS + 1) };
        looped.self = looped;
        try {
          await window.__PELIKENT_INTERNALS__.invoke("save_download", looped);
          return "resolved";
        } catch (error) {
          return `${error.name} ${window.__requests().length}`;
        }
      })();
      return out;
    }, PART_UNITS);

    assert.equal(results.cycle, "TypeError 0");
    for (const [name, result] of Object.entries(results)) {
      if (name === "cycle") continue;
      assert.ok(result.same, `${name}: the record as JSON.stringify makes it`);
      const { requests } = result;
      // Each request says its own length; a call in parts says the whole's.
      for (const request of requests) assert.equal(request.units, request.length, name);
      if (result.length <= PART_UNITS) {
        assert.equal(requests.length, 1, name);
        assert.equal(requests[0].part, null, name);
        continue;
      }
      assert.ok(requests.length > 1, `${name} in parts`);
      requests.forEach((request, index) => {
        assert.equal(request.part, String(index), name);
        assert.equal(request.whole, String(result.length), name);
        assert.equal(request.last, index === requests.length - 1, name);
        if (name !== "escapes") assert.ok(request.length <= PART_UNITS, `${name}: part ${index} of ${request.length}`);
      });
    }
    assert.deepEqual(results.counted.reads, [1, 1]);
    // Whole parts while the text lasts: as few requests as the length needs.
    assert.equal(results.base64.requests.length, Math.ceil(results.base64.length / PART_UNITS));
  } finally {
    await s.close();
  }
});

test("a text given as its pieces arrives as the string they make, a large one sent from the pieces", async () => {
  const s = await bridgePage();
  try {
    const results = await s.page.evaluate(async (PART_UNITS) => {
      const { invoke, textOfPieces } = window.__PELIKENT_INTERNALS__;
      const long = (length, fill = "QUJD") => fill.repeat(Math.ceil(length / fill.length)).slice(0, length);
      // Pieces as a page's Base64 comes: many, of odd sizes, across parts.
      const base64 = Array.from({ length: 70 }, (_, i) => long(300007 + i * 4));
      const cases = {
        base64: () => ({ name: "büyük.bin", data: base64 }),
        small: () => ({ name: "küçük.bin", data: ["QUJD", "", "RA=="] }),
        none: () => ({ data: [] }),
        // A pair whose halves are in two pieces, and escapes: the joined string.
        escapes: () => ({ data: [long(PART_UNITS, 'a"\\\n'), "x\ud83d", "\ude00y", long(10)] }),
        nested: () => ({ outer: { inner: [long(PART_UNITS + 3)] }, list: [["QQ=="]] }),
      };
      const out = {};
      for (const [name, make] of Object.entries(cases)) {
        // The same record with plain strings where the texts of pieces stand.
        const plain = JSON.stringify(make(), (key, value) =>
          Array.isArray(value) && value.every((piece) => typeof piece === "string") ? value.join("") : value);
        const args = JSON.parse(JSON.stringify(make()), (key, value) =>
          Array.isArray(value) && value.every((piece) => typeof piece === "string") ? textOfPieces(value) : value);
        const got = await invoke("save_download", args);
        const requests = window.__requests();
        out[name] = { same: got === plain, length: plain.length, parts: requests.map((r) => r.length) };
        if (name === "base64") out[name].sizes = base64.map((piece) => piece.length);
      }
      const settle = (promise) => promise.then(() => "resolved", (error) => `${error.name}: ${error.message}`);
      const once = textOfPieces([long(PART_UNITS + 1)]);
      await invoke("save_download", { data: once });
      window.__requests();
      out.again = await settle(invoke("save_download", { data: once }));
      out.twice = await settle((async () => { const t = textOfPieces(["QQ=="]); return invoke("x", { a: t, b: t }); })());
      out.afterUse = window.__requests().length;
      out.notStrings = await settle((async () => textOfPieces(["QQ==", 1]))());
      out.notArray = await settle((async () => textOfPieces("QQ=="))());
      return out;
    }, PART_UNITS);

    for (const name of ["base64", "small", "none", "escapes", "nested"]) {
      const result = results[name];
      assert.ok(result.same, `${name}: the record with the joined string`);
      assert.equal(result.parts.reduce((a, b) => a + b, 0), result.length, name);
      if (name !== "base64") assert.equal(result.parts.length, Math.max(1, Math.ceil(result.length / PART_UNITS)), `${name}: full parts`);
    }
    // The pieces of a long text each whole in one part, a part as many of
    // them as fit (the first after the record's head, '{"name":"büyük.bin","data":"').
    const { parts, sizes, length } = results.base64;
    expectPiecesWholeInParts(parts, sizes, '{"name":"büyük.bin","data":"'.length, PART_UNITS, length);
    assert.equal(results.again, "TypeError: a text of pieces goes with one call only");
    assert.equal(results.twice, "TypeError: a text of pieces goes with one call only");
    assert.equal(results.afterUse, 0);
    const notPieces = "TypeError: textOfPieces takes an array of strings, or a function giving them and their length";
    assert.equal(results.notStrings, notPieces);
    assert.equal(results.notArray, notPieces);
  } finally {
    await s.close();
  }
});

test("a text whose pieces are still to come goes out at once, each piece as it comes, and fails half way where they do not match", async () => {
  const s = await bridgePage();
  try {
    const results = await s.page.evaluate(async (PART_UNITS) => {
      const { invoke, textOfPieces } = window.__PELIKENT_INTERNALS__;
      const settle = (promise) => promise.then((value) => ["ok", value], (error) => ["no", `${error.name}: ${error.message}`]);
      const piece = (i) => "QUJD".repeat(PART_UNITS / 4 - i);
      // Pieces given one by one, each once the test lets it go.
      const coming = (pieces) => {
        let given = 0;
        const waiting = [];
        const next = () => new Promise((resolve) => waiting.push(resolve)).then(() => (given < pieces.length ? pieces[given++] : null));
        return { next, release: () => waiting.shift()?.() };
      };
      const flush = () => new Promise((resolve) => setTimeout(resolve, 20));
      const out = {};

      const pieces = [piece(0), piece(1), piece(2), "QQ=="];
      const units = pieces.reduce((a, p) => a + p.length, 0);
      const source = coming(pieces);
      const call = settle(invoke("save_download", { name: "gelen.bin", data: textOfPieces(source.next, units) }));
      await flush();
      // Before any piece: the record's head has gone, alone.
      out.before = window.__requests().map((r) => ({ length: r.length, part: r.part, whole: r.whole }));
      for (let i = 0; i <= pieces.length; i += 1) {
        source.release();
        await flush();
      }
      out.call = await call;
      out.after = window.__requests().map((r) => ({ length: r.length, part: r.part, last: r.last }));
      out.expected = JSON.stringify({ name: "gelen.bin", data: pieces.join("") });

      const run = async (given, units) => {
        let i = 0;
        const result = await settle(invoke("save_download", { data: textOfPieces(async () => (i < given.length ? given[i++] : null), units) }));
        return { result, requests: window.__requests().length };
      };
      out.small = await run(["QU", "JD"], 4);
      out.fewer = await run([piece(0), piece(1)], 2 * PART_UNITS);
      out.more = await run([piece(0), piece(1)], PART_UNITS);
      out.notString = await run([piece(0), 7], 2 * PART_UNITS);
      out.escape = await run([piece(0), 'a"b'], PART_UNITS + 5);
      out.thrown = await settle(invoke("save_download", { data: textOfPieces(() => { throw new Error("okunamadı"); }, 3 * PART_UNITS) }));
      window.__requests();
      out.nested = await settle(invoke("x", { outer: { data: textOfPieces(async () => null, 0) } }));
      out.badLength = await settle((async () => textOfPieces(async () => null, -1))());
      return out;
    }, PART_UNITS);

    const { before, after } = results;
    assert.deepEqual(before, [{ length: '{"name":"gelen.bin","data":"'.length, part: "0", whole: String(results.expected.length) }]);
    assert.deepEqual(results.call, ["ok", results.expected]);
    // Each piece in a part of its own; the last with the record's end.
    assert.deepEqual(after.map((r) => r.length), [PART_UNITS, PART_UNITS - 4, PART_UNITS - 8, 6]);
    assert.deepEqual(after.map((r) => r.last), [false, false, false, true]);
    assert.deepEqual(results.small, { result: ["ok", '{"data":"QUJD"}'], requests: 1 });
    assert.deepEqual(results.fewer.result, ["no", `TypeError: the pieces of a text came to 4 units fewer than given`]);
    assert.deepEqual(results.more.result, ["no", "TypeError: the pieces of a text came to more units than given"]);
    assert.deepEqual(results.notString.result, ["no", "TypeError: a piece of a text still to come must be a string that needs no escape"]);
    assert.deepEqual(results.escape.result, ["no", "TypeError: a piece of a text still to come must be a string that needs no escape"]);
    assert.deepEqual(results.thrown, ["no", "Error: okunamadı"]);
    // Cut off half way: the parts sent before stay without a last one.
    assert.ok(results.fewer.requests >= 2 && results.more.requests >= 1, JSON.stringify(results.fewer));
    assert.deepEqual(results.nested, ["no", "TypeError: a text of pieces still to come goes only as a member of a call's arguments"]);
    assert.equal(results.badLength[0], "no");
  } finally {
    await s.close();
  }
});

// The document's clock, as the bridge takes it at the start: a wait of the
// shell's length is over at once.
const FAST_CLOCK = `(() => {
  const realTimeout = window.setTimeout;
  window.setTimeout = (callback, delay, ...rest) => realTimeout(callback, delay >= 60000 ? 0 : delay, ...rest);
})();`;

test("a text whose next piece does not come in time fails its call, and the calls after it go", async () => {
  const s = await bridgePage([FAST_CLOCK, STAND_IN_FETCH, BRIDGE, GLOBAL_API]);
  try {
    const outcome = await s.page.evaluate(async (PART_UNITS) => {
      const { invoke, textOfPieces } = window.__PELIKENT_INTERNALS__;
      const settle = (promise) => promise.then(() => ["ok"], (error) => ["no", `${error.name}: ${error.message}`]);
      let given = 0;
      const stalled = () => (given++ === 0 ? "QUJD".repeat(PART_UNITS / 4) : new Promise(() => {}));
      const first = settle(invoke("save_download", { data: textOfPieces(stalled, 2 * PART_UNITS) }));
      const second = settle(invoke("save_download", { data: "QUJD".repeat(PART_UNITS / 4 + 1) }));
      return Promise.all([first, second]);
    }, PART_UNITS);
    assert.deepEqual(outcome, [["no", "TypeError: no piece of a text came for 60 s"], ["ok"]]);
  } finally {
    await s.close();
  }
});
