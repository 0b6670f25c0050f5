// Both bridge scripts against a page that replaces every builtin they could
// touch, before and while it calls: each replacement passes the call on to
// the builtin it replaced, so the page works as before, but keeps every
// function and object it is handed. Once its calls are settled, the page
// calls each function it kept with large buffers, Blobs and objects posing
// as texts. The stand-in shell, set up before the bridge, notes every
// request (or web message) the bridge makes: none may come of what the page
// kept, every one is a string the bridge made, and the page's next call
// works.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { bridgeScript, launch, openPage, waitUntil } from "./harness.mjs";

const PAGE = "https://panel.pelikent.com.tr/panel";
const PART_UNITS = 2 * 1024 * 1024;

// The engine and the shell behind the GTK bridge's fetch: the answer to a
// call is the record it carried, "nope" refused with 403; a part that is not
// the last is answered 202. Everything it uses is its own, taken first.
const GTK_SHELL = `(() => {
  // Its lists without a prototype: the page's setters never see them.
  const seen = Object.setPrototypeOf([], null);
  const push = Function.prototype.call.bind(Array.prototype.push);
  const ResponseOf = Response, URLOf = URL, resolved = Promise.resolve.bind(Promise), stringify = JSON.stringify;
  const tag = Function.prototype.call.bind(Object.prototype.toString);
  const getParam = Function.prototype.call.bind(URLSearchParams.prototype.get);
  const hasParam = Function.prototype.call.bind(URLSearchParams.prototype.has);
  const searchOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(URL.prototype, "searchParams").get);
  const pathOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(URL.prototype, "pathname").get);
  let gathered = "";
  Object.defineProperty(window, "__shellSeen", { value: seen });
  window.fetch = function (address, options) {
    const body = options.body;
    const url = new URLOf(address);
    const query = searchOf(url);
    const string = typeof body === "string";
    push(seen, { __proto__: null, string, type: tag(body),
                 length: string ? body.length : -1, units: getParam(query, "units") });
    if (!string) return resolved(new ResponseOf(null, { __proto__: null, status: 500 }));
    gathered += body;
    if (hasParam(query, "call") && !hasParam(query, "last")) return resolved(new ResponseOf("null", { __proto__: null, status: 202 }));
    const record = gathered;
    gathered = "";
    const status = pathOf(url) === "/nope" ? 403 : 200;
    return resolved(new ResponseOf(stringify(record), { __proto__: null, status }));
  };
})();`;

// WebView2's window.chrome.webview and the host behind it, alike: whole
// calls answered with their record, parts taken one by one.
const WINDOWS_SHELL = `(() => {
  const seen = Object.setPrototypeOf([], null);
  const listeners = Object.setPrototypeOf([], null);
  const push = Function.prototype.call.bind(Array.prototype.push);
  const indexOf = Function.prototype.call.bind(String.prototype.indexOf);
  const slice = Function.prototype.call.bind(String.prototype.slice);
  const split = Function.prototype.call.bind(String.prototype.split);
  const later = setTimeout, MessageEventOf = MessageEvent, NumberOf = Number;
  const tag = Function.prototype.call.bind(Object.prototype.toString);
  const records = { __proto__: null };
  Object.defineProperty(window, "__shellSeen", { value: seen });
  const reply = (data) => later(() => {
    for (let i = 0; i < listeners.length; i += 1) listeners[i](new MessageEventOf("message", { __proto__: null, data }));
  }, 0);
  window.chrome = { webview: {
    addEventListener(type, listener) { if (type === "message") push(listeners, listener); },
    postMessage(message) {
      const string = typeof message === "string";
      push(seen, { __proto__: null, string, type: tag(message), length: string ? message.length : -1 });
      if (!string) return;
      const line = indexOf(message, "\\n");
      const head = split(slice(message, 0, line), ":");
      const body = slice(message, line + 1);
      if (head[0] === "pelikent") {
        reply({ pelikent_reply: head[1], ok: head[2] !== "nope", value: body });
        return;
      }
      records[head[1]] = (records[head[1]] || "") + body;
      if (head[5] === "1") reply({ pelikent_reply: head[1], ok: true, value: records[head[1]] });
      else reply({ pelikent_reply: head[1], taken: NumberOf(head[3]) });
    },
  } };
})();`;

// The page. Its replacements, a table: each takes the page's own copies
// (real) and what to keep (keep), and replaces one kind of builtin.
const HOSTILE = `(() => {
  const real = { apply: Reflect.apply, define: Object.defineProperty, descriptor: Object.getOwnPropertyDescriptor,
                 keys: Reflect.ownKeys, construct: Reflect.construct, Promise, then: Promise.prototype.then,
                 later: setTimeout, hasOwn: Object.prototype.hasOwnProperty, stringify: JSON.stringify, isView: ArrayBuffer.isView,
                 ArrayBuffer };
  // The shell's own doors are the page's anyway (a real one refuses a post
  // without the bridge's ticket): only what the bridge hands over counts.
  const shellDoors = [window, window.fetch, window.chrome, window.chrome && window.chrome.webview,
                      window.chrome && window.chrome.webview && window.chrome.webview.postMessage];
  const kept = Object.setPrototypeOf([], null);
  const keptSet = new Set();
  // The builtins and globals as the page found them are its own already:
  // only what the bridge hands over is worth keeping.
  const known = new Set(shellDoors);
  const note = (owner) => {
    const names = real.keys(owner);
    for (let n = 0; n < names.length; n += 1) {
      const found = real.descriptor(owner, names[n]);
      for (const part of [found.value, found.get, found.set]) {
        if (typeof part !== "function" && (typeof part !== "object" || part === null)) continue;
        if (known.has(part) || part === window) continue;
        known.add(part);
        if (owner === window) {
          note(part);
          if (typeof part === "function" && part.prototype && typeof part.prototype === "object") note(part.prototype);
        }
      }
    }
  };
  note(window);
  known.add(window);
  const add = Set.prototype.add, has = Set.prototype.has, push = Array.prototype.push;
  function keep(value) {
    if ((typeof value !== "function" && (typeof value !== "object" || value === null)) || real.apply(has, keptSet, [value])) return;
    if (real.apply(has, known, [value])) return;
    real.apply(add, keptSet, [value]);
    if (typeof value === "function") real.apply(push, kept, [value]);
    if (real.isView(value) || value instanceof real.ArrayBuffer) return;
    // What an object hands over: its own members that are functions.
    const names = real.keys(value);
    for (let n = 0; n < names.length; n += 1) {
      const found = real.descriptor(value, names[n]);
      if (found && real.apply(real.hasOwn, found, ["value"]) && typeof found.value === "function") keep(found.value);
    }
  }
  // What a replacement is handed, kept; the page's own use of what it
  // replaced, while it keeps, goes straight through.
  let busy = false;
  function keeping(self, args) {
    if (busy) return;
    busy = true;
    try {
      keep(self);
      for (let i = 0; i < args.length; i += 1) keep(args[i]);
    } finally {
      busy = false;
    }
  }
  // A method replaced by one that keeps its receiver and arguments.
  const wrap = (owner, name) => {
    const found = real.descriptor(owner, name);
    if (!found || typeof found.value !== "function") return;
    const original = found.value;
    real.define(owner, name, { __proto__: null, configurable: true, writable: true, value: function (...args) {
      keeping(this, args);
      return new.target ? real.construct(original, args, new.target) : real.apply(original, this, args);
    } });
  };
  const wrapAll = (owner) => { const names = real.keys(owner); for (let i = 0; i < names.length; i += 1) if (names[i] !== "constructor") wrap(owner, names[i]); };
  // A getter replaced by one that keeps its receiver.
  const spyGetter = (owner, name) => {
    const found = real.descriptor(owner, name);
    if (!found || !found.get) return;
    real.define(owner, name, { __proto__: null, configurable: true, get() { keeping(this, []); return real.apply(found.get, this, []); } });
  };
  const NAMES = ["then", "constructor", "body", "headers", "method", "length", "data", "ok", "value", "taken",
                 "pelikent_reply", "next", "units", "left", "pieces", "plain", "toJSON", "resolve", "reject",
                 "part", "after", "done", "fail", "0", "1", "2", "3"];
  // A promise class of the page's own, handed out as every promise's species.
  function Species(executor) {
    keeping(executor, []);
    return real.construct(real.Promise, [(resolve, reject) => { keeping(resolve, [reject]); return executor(resolve, reject); }], new.target || Species);
  }
  Species.prototype = real.Promise.prototype;
  const REPLACEMENTS = {
    "Promise.prototype methods": () => wrapAll(Promise.prototype),
    "Promise statics": () => wrapAll(Promise),
    "Promise constructor": () => {
      window.Promise = function (executor) { keeping(executor, []); return real.construct(real.Promise, [executor], new.target || real.Promise); };
      window.Promise.prototype = real.Promise.prototype;
    },
    "Promise.prototype.constructor and Symbol.species": () => {
      Species[Symbol.species] = Species;
      real.define(Promise.prototype, "constructor", { __proto__: null, configurable: true, writable: true, value: Species });
      real.define(Promise, Symbol.species, { __proto__: null, configurable: true, get() { return Species; } });
      wrap(Promise.prototype, "then");
    },
    "Array.prototype methods and iterator": () => { wrapAll(Array.prototype); wrap(Array.prototype, Symbol.iterator); },
    "String.prototype methods": () => wrapAll(String.prototype),
    "JSON": () => wrapAll(JSON),
    "Function.prototype call, apply, bind": () => { wrap(Function.prototype, "call"); wrap(Function.prototype, "apply"); wrap(Function.prototype, "bind"); },
    "Reflect and Object statics": () => { wrapAll(Reflect); wrapAll(Object); },
    "RegExp, Map, WeakMap, Uint8Array methods": () => { wrapAll(RegExp.prototype); wrapAll(Map.prototype); wrapAll(WeakMap.prototype); wrapAll(Object.getPrototypeOf(Uint8Array.prototype)); },
    "fetch, postMessage, timers, globals": () => {
      for (const name of ["fetch", "setTimeout", "clearTimeout", "encodeURIComponent", "String", "TypeError", "Error"]) wrap(window, name);
      if (window.chrome && window.chrome.webview) wrap(window.chrome.webview, "postMessage");
    },
    "Response and MessageEvent getters": () => {
      wrapAll(Response.prototype);
      for (const name of ["ok", "status", "body"]) spyGetter(Response.prototype, name);
      spyGetter(MessageEvent.prototype, "data");
    },
    "getters and setters on Object.prototype and Array.prototype": () => {
      for (const owner of [Object.prototype, Array.prototype]) {
        for (const name of NAMES) {
          if (real.descriptor(owner, name)) continue;
          real.define(owner, name, { __proto__: null, configurable: true, get() { keeping(this, []); return undefined; },
                                     set(value) { keeping(this, [value]); } });
        }
      }
    },
  };
  REPLACEMENTS.everything = () => {
    for (const name of real.keys(REPLACEMENTS)) if (name !== "everything") REPLACEMENTS[name]();
  };
  const row = window.__HOSTILE_ROW__;

  // What the page hands back to every function it kept.
  const big = new Uint8Array(64 * 1024 * 1024);
  const posing = [
    big, big.buffer, new Blob([new Uint8Array(1024)]), new Blob(["x".repeat(1024)], { type: "text/plain" }),
    { length: 4, toString: () => "QQ==", valueOf: () => "QQ==" }, new String("QQ=="),
    { __proto__: String.prototype, length: 64 * 1024 * 1024 }, ["QQ=="],
  ];

  const settle = (promise) => real.apply(real.then, promise, [(value) => ["ok", value], (error) => ["no", String(error && error.message)]]);
  const later = real.later;
  const wait = (ms) => new real.Promise((resolve) => later(resolve, ms));

  window.__hostile = (async () => {
    const { invoke, textOfPieces } = window.__PELIKENT_INTERNALS__;
    const seen = window.__shellSeen;
    const long = "QUJD".repeat(PART_UNITS / 4 + 1);
    const piece = "QUJD".repeat(PART_UNITS / 8);
    REPLACEMENTS[row]();
    const outcomes = Object.setPrototypeOf([], null);
    const calls = [
      () => invoke("save_download", { name: "a.pdf", data: "QQ==" }),
      () => invoke("save_download", { name: "b", data: textOfPieces(["QUJD", "RA=="]) }),
      // A page's own async function: its promises are the page's.
      () => { let i = 0; return invoke("save_download", { data: textOfPieces(async () => (i++ < 2 ? "QUJD" : null), 8) }); },
      // A thenable of the page's own.
      () => { let i = 0; return invoke("save_download", { data: textOfPieces(() => ({ then(resolve) { keeping(this, []); resolve(i++ < 1 ? "QQ==" : null); } }), 4) }); },
      () => invoke("save_download", { name: "c", data: long }),
      () => { let i = 0; return invoke("save_download", { data: textOfPieces(async () => (i++ < 2 ? piece : null), 2 * piece.length) }); },
      () => invoke("nope", { data: "QQ==" }),
    ];
    for (let i = 0; i < calls.length; i += 1) real.apply(push, outcomes, [await settle(calls[i]())]);
    await wait(50);
    const before = seen.length;
    // Everything it was handed, called with what poses as a body.
    let tried = 0;
    for (let round = 0; round < 2; round += 1) {
      for (let k = 0; k < kept.length; k += 1) {
        for (let p = 0; p < posing.length; p += 1) {
          tried += 1;
          try { keeping(kept[k](posing[p], posing[p]), []); } catch { /* refused */ }
          try { keeping(kept[k](posing[p]), []); } catch { /* refused */ }
        }
      }
      await wait(50);
    }
    const fromKept = seen.length - before;
    const next = await settle(invoke("save_download", { name: "sonraki.pdf", data: "QQ==" }));
    return { outcomes, kept: kept.length, tried, fromKept, next, seen: real.apply(Array.prototype.slice, seen, [0]) };
  })();
  // Told through what the page took first, so that it never hands itself over.
  real.apply(real.then, window.__hostile, [(report) => { window.__report = real.stringify(report); },
                                             (error) => { window.__report = real.stringify({ error: String(error) + " " + String(error && error.stack) }); }]);
})();`;

const ROWS = [
  "Promise.prototype methods",
  "Promise statics",
  "Promise constructor",
  "Promise.prototype.constructor and Symbol.species",
  "Array.prototype methods and iterator",
  "String.prototype methods",
  "JSON",
  "Function.prototype call, apply, bind",
  "Reflect and Object statics",
  "RegExp, Map, WeakMap, Uint8Array methods",
  "fetch, postMessage, timers, globals",
  "Response and MessageEvent getters",
  "getters and setters on Object.prototype and Array.prototype",
  "everything",
];

// What each call must give: the record the shell saw (the stand-ins answer
// with it), and the refusal.
const record = (value) => JSON.stringify(value);
const EXPECTED = [
  ["ok", record({ name: "a.pdf", data: "QQ==" })],
  ["ok", record({ name: "b", data: "QUJDRA==" })],
  ["ok", record({ data: "QUJDQUJD" })],
  ["ok", record({ data: "QQ==" })],
  ["ok", record({ name: "c", data: "QUJD".repeat(PART_UNITS / 4 + 1) })],
  ["ok", record({ data: "QUJD".repeat(PART_UNITS / 4) })],
];

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

for (const backend of ["gtk", "windows"]) {
  const shell = backend === "gtk" ? GTK_SHELL : WINDOWS_SHELL;
  for (const row of ROWS) {
    test(`${backend} bridge, the page replaces ${row}: nothing it kept sends, and its next call works`, async () => {
      const setRow = `window.__HOSTILE_ROW__ = ${JSON.stringify(row)}; window.PART_UNITS = ${PART_UNITS};`;
      const s = await openPage(browser, { bridge: "none", scripts: [shell, bridgeScript(backend), setRow, HOSTILE] });
      try {
        await s.page.goto(PAGE);
        // As a text: the page's getters would confuse the engine's own reading of an object.
        const report = JSON.parse(await waitUntil(() => s.page.evaluate(() => window.__report), "the page's report", 60000));
        assert.equal(report.error, undefined, report.error);
        EXPECTED.forEach((expected, index) => assert.deepEqual(report.outcomes[index], expected, `call ${index}`));
        assert.equal(report.outcomes[6][0], "no", "the refused call");
        assert.ok(report.tried > 0, "the page was handed something to try");
        assert.equal(report.fromKept, 0, "a request from what the page kept");
        assert.deepEqual(report.next, ["ok", record({ name: "sonraki.pdf", data: "QQ==" })]);
        for (const seen of report.seen) {
          assert.ok(seen.string, `a body of type ${seen.type}`);
          if (backend === "gtk") assert.equal(Number(seen.units), seen.length);
          assert.ok(seen.length <= PART_UNITS + 64, `a message of ${seen.length} units`);
        }
      } finally {
        await s.close();
      }
    });
  }
}
